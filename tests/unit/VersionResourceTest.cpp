// tovik-pack's version resource: the version numbers it takes, the
// structure it writes (VS_VERSIONINFO with its fixed part, the string table
// 040904B0 and the Translation), and its reader of existing ones.
#include "pack/VersionResource.h"

#include "PackTestSupport.h"
#include "PeFixture.h"
#include "pack/VersionNumber.h"

namespace tovik {
namespace {

using pack::VersionNumber;
using pack::VersionResource;
using test::u16At;
using test::u32At;

TEST(VersionNumber, ReadsOneToFourNumbersWithTheRestZero) {
    const struct {
        const wchar_t* text;
        std::array<std::uint16_t, 4> parts;
    } cases[] = {
        {L"2", {2, 0, 0, 0}},       {L"2.1", {2, 1, 0, 0}},           {L"1.2.3", {1, 2, 3, 0}},
        {L"1.2.3.4", {1, 2, 3, 4}}, {L"65535.0.65535.7", {65535, 0, 65535, 7}}, {L"007.010", {7, 10, 0, 0}},
    };
    // The row 007.010 shows that parts are read as decimal with leading zeros dropped, not as
    // octal.
    for (const auto& c : cases) EXPECT_EQ(VersionNumber::parse(c.text).parts(), c.parts) << c.text;
    const VersionNumber v = VersionNumber::parse(L"1.2.3.4");
    // Each 32-bit half puts the first of its two parts in the high 16 bits: 1.2 gives 0x00010002
    // and 3.4 gives 0x00030004.
    EXPECT_EQ(v.mostSignificant(), 0x00010002u);
    EXPECT_EQ(v.leastSignificant(), 0x00030004u);
    // text() writes all four parts back without leading zeros, so 02.1 reads as 2.1.0.0.
    EXPECT_EQ(VersionNumber::parse(L"02.1").text(), L"2.1.0.0");
}

TEST(VersionNumber, RefusesWhatIsNoVersion) {
    const struct {
        const wchar_t* text;
        const wchar_t* why;
    } cases[] = {
        {L"", L"a part is empty"},
        {L"1..2", L"a part is empty"},
        {L"1.2.", L"a part is empty"},
        {L".1", L"a part is empty"},
        {L"1.2.3.4.5", L"it has more than four parts"},
        {L"65536", L"a part is beyond 65535"},
        {L"1.99999999999999999999", L"a part is beyond 65535"},
        {L"-1", L"it holds something other than digits and dots"},
        {L"+1", L"it holds something other than digits and dots"},
        {L"1.2-beta", L"it holds something other than digits and dots"},
        {L"v1", L"it holds something other than digits and dots"},
        {L"1 .2", L"it holds something other than digits and dots"},
        {L"\x0661", L"it holds something other than digits and dots"},  // an Arabic-Indic one
    };
    // The refusal names the option, the text and the reason. A part far beyond any 64-bit integer
    // is still reported as beyond 65535.
    for (const auto& c : cases)
        EXPECT_EQ(test::refusalOf([&] { VersionNumber::parse(c.text); }),
                  std::wstring(L"--version ") + c.text + L" is not a version A[.B[.C[.D]]] of numbers 0 to 65535: " + c.why)
            << std::wstring(c.text).size();
}

// The key of a block at `at` and where its value begins.
std::u16string keyAt(const std::string& bytes, std::size_t at, std::size_t& value) {
    std::u16string key;
    // A block starts with three 16-bit words (its total length, its value's length and its type),
    // so the UTF-16 key begins 6 bytes in.
    std::size_t k = at + 6;
    while (u16At(bytes, k) != 0) {
        key += static_cast<char16_t>(u16At(bytes, k));
        k += 2;
    }
    // The value begins at the next 4-byte boundary after the key's NUL. For VS_VERSION_INFO, 15
    // characters end at 36, and (36 + 2 + 3) & ~3 gives 40.
    value = (k + 2 + 3) & ~std::size_t(3);
    return key;
}

TEST(VersionResource, BuildsTheFixedPartStringsAndTranslationAtTheirBoundaries) {
    const pack::VersionStrings strings = {{L"Comments", L"Tovik Java launcher 1.0.0"},
                                          {L"FileDescription", L"Report \u00e9 \u4e2d"},
                                          {L"ProductVersion", L""}};
    const std::string bytes =
        VersionResource::build(VersionNumber::parse(L"1.2.3.4"), VersionNumber::parse(L"5.6"), strings);
    EXPECT_EQ(u16At(bytes, 0), bytes.size());
    EXPECT_EQ(u16At(bytes, 2), 52);  // the fixed part's bytes
    EXPECT_EQ(u16At(bytes, 4), 0);
    std::size_t value = 0;
    EXPECT_EQ(keyAt(bytes, 0, value), u"VS_VERSION_INFO");
    EXPECT_EQ(value, 40u);
    const std::uint32_t fixed[] = {0xFEEF04BD, 0x00010000, 0x00010002, 0x00030004, 0x00050006, 0, 0x3F, 0, 0x40004, 1, 0, 0, 0};
    for (std::size_t i = 0; i < 13; ++i) EXPECT_EQ(u32At(bytes, value + 4 * i), fixed[i]) << i;

    // StringFileInfo, its table 040904B0 and the three strings, then VarFileInfo.
    const std::size_t stringInfo = value + 52;
    // StringFileInfo begins right after the 52 bytes of the fixed part, already on a 4-byte
    // boundary since 40 + 52 = 92.
    EXPECT_EQ(keyAt(bytes, stringInfo, value), u"StringFileInfo");
    // StringFileInfo has no value of its own: its value length is 0, and its child table follows
    // the key.
    EXPECT_EQ(u16At(bytes, stringInfo + 2), 0);
    EXPECT_EQ(u16At(bytes, stringInfo + 4), 1);
    const std::size_t table = value;
    EXPECT_EQ(keyAt(bytes, table, value), u"040904B0");
    std::size_t entry = value;
    const std::u16string expectedKeys[] = {u"Comments", u"FileDescription", u"ProductVersion"};
    const std::u16string expectedTexts[] = {u"Tovik Java launcher 1.0.0", u"Report \u00e9 \u4e2d", u""};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(entry % 4, 0u);
        EXPECT_EQ(keyAt(bytes, entry, value), expectedKeys[i]);
        // The value's length counts its characters and the terminating NUL.
        EXPECT_EQ(u16At(bytes, entry + 2), expectedTexts[i].size() + 1);
        EXPECT_EQ(u16At(bytes, entry + 4), 1);
        std::u16string text;
        for (std::size_t k = 0; k < expectedTexts[i].size(); ++k) text += static_cast<char16_t>(u16At(bytes, value + 2 * k));
        EXPECT_EQ(text, expectedTexts[i]);
        EXPECT_EQ(u16At(bytes, value + 2 * expectedTexts[i].size()), 0);
        // The next entry starts at this one's length, rounded up to a multiple of 4.
        entry = (entry + u16At(bytes, entry) + 3) & ~std::size_t(3);
    }
    // After the third string the walk must land exactly at the end of the table, so no entry is
    // missing or extra.
    EXPECT_EQ(entry, (table + u16At(bytes, table) + 3) & ~std::size_t(3));
    const std::size_t varInfo = (stringInfo + u16At(bytes, stringInfo) + 3) & ~std::size_t(3);
    EXPECT_EQ(keyAt(bytes, varInfo, value), u"VarFileInfo");
    EXPECT_EQ(keyAt(bytes, value, value), u"Translation");
    // Read as one little-endian 32-bit word, 0x0409 sits in the low half and 0x04B0 in the high
    // half, the same two numbers that the table's key spells.
    EXPECT_EQ(u32At(bytes, value), 0x04B00409u);
    EXPECT_EQ(value + 4, bytes.size());

    // Reading back the built bytes returns the same strings, the empty ProductVersion included.
    EXPECT_EQ(VersionResource::readStrings(bytes), strings);
}

TEST(VersionResource, StringsTooLongForTheResourceAreRefused) {
    // 40000 characters take 80000 bytes in UTF-16, more than a 16-bit length word can hold.
    const pack::VersionStrings strings = {{L"Comments", std::wstring(40000, L'x')}};
    EXPECT_EQ(test::refusalOf([&] { VersionResource::build(VersionNumber(), VersionNumber(), strings); }),
              L"the version strings are too long for a version resource (64 KB)");
}

TEST(VersionResource, AResourceCutShortGivesNoStrings) {
    const pack::VersionStrings strings = {{L"ProductName", L"Tovik"}, {L"ProductVersion", L"1.0.0"}};
    const std::string bytes = VersionResource::build(VersionNumber(), VersionNumber(), strings);
    // Every prefix shorter than the whole resource, down to zero bytes, must yield no strings at
    // all.
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        // A copy of exactly that size, so that the sanitizers see a read past it.
        const std::string cut = bytes.substr(0, size);
        EXPECT_TRUE(VersionResource::readStrings(cut).empty()) << size;
    }
    EXPECT_EQ(VersionResource::find(VersionResource::readStrings(bytes), L"ProductVersion"), L"1.0.0");
    // find gives an empty string for a key the resource does not hold.
    EXPECT_EQ(VersionResource::find(VersionResource::readStrings(bytes), L"Comments"), L"");
}

}  // namespace
}  // namespace tovik
