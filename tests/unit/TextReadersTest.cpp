/*
 * Table-driven checks of the small text readers: trimming, reading a boolean, a double or a
 * clamped 32-bit integer from the start of a wide string, and case folding that touches only ASCII
 * letters in wide and byte strings. Each loop streams its input into the failure message, so a
 * failing row can be told apart.
 */
#include "base/TextReaders.h"

#include "TestSupport.h"

namespace tovik {
namespace {

TEST(TextReaders, TrimRemovesBlanksTabsAndLineFeedsOnly) {
    // Carriage returns are not trimmed, as the row \ra\r shows; only blanks, tabs and line feeds
    // go.
    struct Case { std::wstring in, out; } cases[] = {
        {L"  a b \t\n", L"a b"}, {L"\t\n ", L""}, {L"", L""}, {L"\ra\r", L"\ra\r"}, {L" x", L"x"},
    };
    for (auto& c : cases) {
        std::wstring text = c.in;
        EXPECT_EQ(trim(text), c.out);
    }
}

TEST(TextReaders, ToBoolReadsTheFirstLetter) {
    // Only the first non-blank character counts, t or y in either case; digits and other words
    // such as on read as false.
    for (const wchar_t* yes : {L"true", L"Yes", L"y", L" T", L"t"}) EXPECT_TRUE(toBool(yes)) << yes;
    for (const wchar_t* no : {L"false", L"no", L"1", L"on", L"", L"  "}) EXPECT_FALSE(toBool(no)) << no;
}

TEST(TextReaders, ToDoubleReadsTheLeadingNumber) {
    // A failed read gives -1, and text after a number is ignored, so 0x10 reads as 0 and 50% as
    // 50. An underflow like 1e-400 gives 0, where an overflow fails.
    struct Case { const wchar_t* in; double out; } cases[] = {
        {L"50", 50}, {L"12.5", 12.5}, {L"50%", 50}, {L"abc", -1}, {L"", -1}, {L"-5", -5},
        {L"  7", 7}, {L".5", 0.5}, {L"1e2", 100}, {L"+3x", 3}, {L"-", -1}, {L".", -1},
        {L"inf", -1}, {L"0x10", 0}, {L"2.5E+1%", 25}, {L"1e-400", 0},
        // An exponent marker without digits, or a value beyond a double, fails extraction.
        {L"1e", -1}, {L"1e+", -1}, {L"5eX", -1}, {L"1e400", -1}, {L"-1e400", -1},
    };
    for (auto& c : cases) EXPECT_DOUBLE_EQ(toDouble(c.in), c.out) << c.in;
}

TEST(TextReaders, ToInt32ClampsToTheRange) {
    // Values past the int32 range clamp to its limits instead of failing, and input with no
    // leading number reads as 0.
    struct Case { const wchar_t* in; std::int32_t out; } cases[] = {
        {L"123", 123}, {L" -45k", -45}, {L"+7", 7}, {L"abc", 0}, {L"", 0},
        {L"99999999999", 2147483647}, {L"-99999999999", -2147483647 - 1}, {L"2147483648", 2147483647},
        {L"-2147483648", -2147483647 - 1},
    };
    for (auto& c : cases) EXPECT_EQ(toInt32(c.in), c.out) << c.in;
}

TEST(TextReaders, LowerCaseTouchesOnlyAsciiLetters) {
    EXPECT_EQ(toLowerAscii(L"Prefer_SERVER \u00C9"), L"prefer_server \u00C9");
}

TEST(TextReaders, BytesCompareIgnoringOnlyAsciiLetterCase) {
    EXPECT_TRUE(equalIgnoringAsciiCase("META-INF/Manifest.MF", "meta-inf/MANIFEST.mf"));
    EXPECT_TRUE(equalIgnoringAsciiCase("", ""));
    EXPECT_FALSE(equalIgnoringAsciiCase("Name", "Name "));
    EXPECT_FALSE(equalIgnoringAsciiCase("a-b", "a_b"));
    EXPECT_FALSE(equalIgnoringAsciiCase("@", "`"));  // beside A and a, not letters
    EXPECT_FALSE(equalIgnoringAsciiCase("caf\xC3\xA9", "CAF\xC3\x89"));  // only ASCII letters
}

}  // namespace
}  // namespace tovik
