#include "platform/DecimalText.h"

#include <cstdint>
#include <limits>

#include "TestSupport.h"

namespace tovik::platform {
namespace {

TEST(DecimalText, WholeNumbersOfEveryWidthAndSign) {
    EXPECT_EQ(decimalText(0), L"0");
    EXPECT_EQ(decimalText(7), L"7");
    EXPECT_EQ(decimalText(-7), L"-7");
    EXPECT_EQ(decimalText(1000), L"1000");
    EXPECT_EQ(decimalText(-2147483647 - 1), L"-2147483648");
    EXPECT_EQ(decimalText(std::numeric_limits<std::int32_t>::max()), L"2147483647");
    EXPECT_EQ(decimalText(std::numeric_limits<std::int64_t>::min()), L"-9223372036854775808");
    EXPECT_EQ(decimalText(std::numeric_limits<std::uint64_t>::max()), L"18446744073709551615");
    EXPECT_EQ(decimalText(std::numeric_limits<std::uint32_t>::max()), L"4294967295");
    EXPECT_EQ(decimalText(static_cast<unsigned char>(255)), L"255");
    EXPECT_EQ(decimalText(static_cast<std::size_t>(40)), L"40");
}

TEST(DecimalText, AgreesWithTheStandardLibraryAcrossTheRange) {
    for (std::int64_t value = -100000; value <= 100000; value += 97)
        EXPECT_EQ(decimalText(value), std::to_wstring(value)) << value;
    for (std::uint64_t value = 1; value < std::numeric_limits<std::uint64_t>::max() / 3; value = value * 3 + 1)
        EXPECT_EQ(decimalText(value), std::to_wstring(value)) << value;
}

}  // namespace
}  // namespace tovik::platform
