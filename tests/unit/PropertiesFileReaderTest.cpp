// Reading the ".lap" file's bytes into logical lines.
#include <cstdint>
#include <utility>

#include "TestSupport.h"
#include "config/PropertiesFile.h"

namespace tovik {
namespace {

using Lines = std::vector<std::pair<std::int32_t, std::wstring>>;

// Flattens entries to pairs of line number and text for comparison. It also checks that
// readEntries leaves every entry's value empty, since at this stage only the text is filled.
Lines read(const std::string& bytes) {
    std::vector<PropertyFileEntry> entries;
    PropertiesFile::readEntries(bytes, entries);
    Lines lines;
    for (const PropertyFileEntry& entry : entries) {
        lines.emplace_back(entry.m_lineNumber, entry.m_text);
        EXPECT_EQ(entry.m_value, L"");
    }
    return lines;
}

// Takes an explicit size, so NUL bytes inside the literal are kept instead of ending the string.
std::string bytes(const char* text, std::size_t size) { return std::string(text, size); }

struct ReaderCase {
    const char* name;
    std::string input;
    Lines expected;
};

// All cases share one assertion, so the case name is printed to tell which one failed.
void expectCases(const std::vector<ReaderCase>& cases) {
    for (const ReaderCase& c : cases) EXPECT_EQ(read(c.input), c.expected) << c.name;
}

// Only blanks and tabs are trimmed; a vertical tab and a form feed stay. Blank lines make no entry
// but still count, so in the fifth case a=1 on the fourth line gets number 4.
TEST(PropertiesFileReader, LinesAreTrimmedAndNumberedFromOne) {
    expectCases({
        {"empty file", "", {}},
        {"two lines", "a=1\nb=2", {{1, L"a=1"}, {2, L"b=2"}}},
        {"final line feed", "a=1\nb=2\n", {{1, L"a=1"}, {2, L"b=2"}}},
        {"blanks, tabs", " \t a = 1 \t \n", {{1, L"a = 1"}}},
        {"blank lines count", "\n\n  \t\na=1\n\nb=2\n", {{4, L"a=1"}, {6, L"b=2"}}},
        {"other white space stays", "\va=1\f\n", {{1, L"\va=1\f"}}},
    });
}

// A line is a comment only when its first non-blank character is '#'. A '#' anywhere later is kept
// as text.
TEST(PropertiesFileReader, CommentsAreWholeLinesOnly) {
    expectCases({
        {"only comments and blanks", "# one\n\n   # two\n\t#three\n", {}},
        {"indented comment", "   # note\na=1\n", {{2, L"a=1"}}},
        {"hash later in a line", "tovik.main.class=demo.Main # note\n", {{1, L"tovik.main.class=demo.Main # note"}}},
        {"hash in a value", "a=#1\n", {{1, L"a=#1"}}},
    });
}

TEST(PropertiesFileReader, ACaretAtTheEndJoinsTheNextLine) {
    expectCases({
        {"two lines", "tovik.main.argument=alpha ^\nbeta\n", {{1, L"tovik.main.argument=alphabeta"}}},
        {"blank and comment between",
         "tovik.main.argument=alpha ^\n\n# between ^\n   \nbeta\nnext=1\n",
         {{1, L"tovik.main.argument=alphabeta"}, {6, L"next=1"}}},
        {"several lines", "a^\n  b  ^\n\tc\nd\n", {{1, L"abc"}, {4, L"d"}}},
        {"blanks around the caret", "a \t^ \t\n  b\n", {{1, L"ab"}}},
        {"caret inside", "tovik.main.argument=a^b\n", {{1, L"tovik.main.argument=a^b"}}},
        {"comment ending in a caret", "# note ^\na=1\n", {{2, L"a=1"}}},
        {"numbered by the first line", "x=1\n\ny=^\n2\nz=3\n", {{1, L"x=1"}, {3, L"y=2"}, {5, L"z=3"}}},
        {"double caret", "a^^\nb\n", {{1, L"a^b"}}},
    });
}

// A caret on the last content line still yields its entry with the caret dropped, even though
// nothing follows to join.
TEST(PropertiesFileReader, AnOpenContinuationAtTheEndStillMakesAnEntry) {
    expectCases({
        {"no line feed", "tovik.main.class=demo.Main^", {{1, L"tovik.main.class=demo.Main"}}},
        {"line feed", "tovik.main.class=demo.Main^\n", {{1, L"tovik.main.class=demo.Main"}}},
        {"blank lines after", "tovik.main.class=demo.Main^\n\n  \n", {{1, L"tovik.main.class=demo.Main"}}},
        {"comment after", "x=1\ntovik.main.class=demo.^\nMain^\n# end\n", {{1, L"x=1"}, {2, L"tovik.main.class=demo.Main"}}},
    });
}

TEST(PropertiesFileReader, LinesOfOnlyCaretsMakeOneEmptyEntry) {
    expectCases({
        {"only carets", "^\n^\n ^ \n^", {{1, L""}}},
        {"carets then text", "^\n^\na=1\nb=2\n", {{1, L"a=1"}, {4, L"b=2"}}},
    });
}

// Only a carriage return directly before a line feed is removed, so CRLF files read like LF files.
// Any other carriage return is text and is not trimmed like a blank.
TEST(PropertiesFileReader, CarriageReturnIsDroppedOnlyBeforeALineFeed) {
    EXPECT_EQ(read("a=1\r\n\r\n# c\r\nb=2 ^\r\n3\r\n"), read("a=1\n\n# c\nb=2 ^\n3\n"));
    expectCases({
        {"crlf", "a=1\r\nb=2\r\n", {{1, L"a=1"}, {2, L"b=2"}}},
        {"lone carriage return", "a=1\rb=2\n", {{1, L"a=1\rb=2"}}},
        {"two before the line feed", "a=1\r\r\n", {{1, L"a=1\r"}}},
        {"at the very end", "a=1\r", {{1, L"a=1\r"}}},
        {"carriage return is not trimmed", "\ra=1 \r\n", {{1, L"\ra=1"}}},
        {"blank line of a carriage return", "\r\na=1\n", {{2, L"a=1"}}},
        {"caret before crlf", "a^\r\nb\r\n", {{1, L"ab"}}},
    });
}

// A NUL cuts off the rest of its line, including any caret after it, so a=1\0^ does not join. A
// caret before the NUL still joins. A line that starts with NUL counts toward numbering but gives
// no entry.
TEST(PropertiesFileReader, ANulEndsTheTextOfItsLine) {
    expectCases({
        {"nul in a line", bytes("a=1\0junk\nb=2\n", 13), {{1, L"a=1"}, {2, L"b=2"}}},
        {"nul first", bytes("\0a=1\nb=2", 8), {{2, L"b=2"}}},
        {"nul hides a caret", bytes("a=1\0^\nb=2\n", 10), {{1, L"a=1"}, {2, L"b=2"}}},
        {"nul after a caret", bytes("a=^\0x\nb\n", 8), {{1, L"a=b"}}},
        {"only nuls", std::string(10, '\0'), {}},
    });
}

// Bytes that do not form UTF-8 map one to one to the character of the same code, so 0xE9 becomes
// U+00E9 and 0x80 becomes U+0080.
TEST(PropertiesFileReader, BytesThatAreNoUtf8BecomeLatin1Characters) {
    expectCases({
        // A UTF-8 byte-order mark is dropped (FileEncodingTest has the rules).
        {"byte-order mark", "\xEF\xBB\xBFtovik.main.class=x\ntovik.main.class=y\n",
         {{1, L"tovik.main.class=x"}, {2, L"tovik.main.class=y"}}},
        {"high bytes", "name=caf\xE9 \xFF\x80\n", {{1, L"name=caf\u00E9 \u00FF\u0080"}}},
    });
}

// No fixed buffer limits a line: 100,000 characters come back whole, with or without a final line
// feed.
TEST(PropertiesFileReader, ALongLineIsReadWhole) {
    const std::string value(100000, 'v');
    const Lines lines = read("tovik.main.argument=" + value + "\nnext=1\n");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].first, 1);
    EXPECT_EQ(lines[0].second, L"tovik.main.argument=" + std::wstring(value.begin(), value.end()));
    EXPECT_EQ(lines[1], (std::pair<std::int32_t, std::wstring>{2, L"next=1"}));
    // A line of 100,000 characters without any line feed at all.
    EXPECT_EQ(read(std::string(100000, 'x')), (Lines{{1, std::wstring(100000, L'x')}}));
}

TEST(PropertiesFileReader, LineNumbersBeyondTheInt32RangeStayAtItsLargestValue) {
    // The text as it would stand after the given number of lines: a 32-bit
    // counter would wrap to negative numbers or to 0 there, and an entry at
    // such a number would be dropped or take another entry's place.
    constexpr std::int32_t kMax = INT32_MAX;
    const struct {
        std::int64_t linesBefore;
        Lines expected;
    } cases[] = {
        {kMax - 3, {{kMax - 2, L"a=1"}, {kMax - 1, L"b=2"}, {kMax, L"c=3"}, {kMax, L"d=4"}}},
        {kMax - 1, {{kMax, L"a=1"}, {kMax, L"b=2"}, {kMax, L"c=3"}, {kMax, L"d=4"}}},
        {std::int64_t{1} << 32, {{kMax, L"a=1"}, {kMax, L"b=2"}, {kMax, L"c=3"}, {kMax, L"d=4"}}},
        {INT64_MAX - 10, {{kMax, L"a=1"}, {kMax, L"b=2"}, {kMax, L"c=3"}, {kMax, L"d=4"}}},
    };
    for (const auto& c : cases) {
        std::vector<PropertyFileEntry> entries;
        PropertiesFile::readLines(L"a=1\nb=2\n\nc=^\n3\nd=4\n", entries, c.linesBefore);
        Lines lines;
        for (const PropertyFileEntry& entry : entries) lines.emplace_back(entry.m_lineNumber, entry.m_text);
        EXPECT_EQ(lines, c.expected) << c.linesBefore;
    }
}

// Entries already in the list stay first, and the lines read are appended after them.
TEST(PropertiesFileReader, EntriesAreAppendedToTheList) {
    std::vector<PropertyFileEntry> entries;
    entries.emplace_back(7, L"kept");
    PropertiesFile::readEntries("a=1\n", entries);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].m_text, L"kept");
    EXPECT_EQ(entries[1].m_text, L"a=1");
}

TEST(PropertiesFileReader, BinaryGarbageGivesWellFormedEntries) {
    // Deterministic pseudo-random bytes, rich in line feeds, carriage returns,
    // NULs and carets.
    std::uint32_t state = 12345;
    std::string garbage;
    std::int32_t lineFeeds = 0;
    // Each byte is the top eight bits of a linear congruential state. Values divisible by 11, 13
    // or 17 become a line feed, a caret or a carriage return, tested in that order.
    for (int i = 0; i < 200000; ++i) {
        state = state * 1664525u + 1013904223u;
        const unsigned pick = state >> 24;
        char c = static_cast<char>(pick);
        if (pick % 11 == 0) c = '\n';
        else if (pick % 13 == 0) c = '^';
        else if (pick % 17 == 0) c = '\r';
        garbage += c;
        if (c == '\n') ++lineFeeds;
    }
    std::vector<PropertyFileEntry> entries;
    PropertiesFile::readEntries(garbage, entries);
    ASSERT_FALSE(entries.empty());
    // Numbers must rise strictly and never pass the line-feed count plus one. No text may hold a
    // line feed or NUL, each character must fit in one byte as the Latin-1 mapping gives, and no
    // text may begin or end with a blank or tab.
    std::int32_t previous = 0;
    for (const PropertyFileEntry& entry : entries) {
        EXPECT_GT(entry.m_lineNumber, previous);
        EXPECT_LE(entry.m_lineNumber, lineFeeds + 1);
        previous = entry.m_lineNumber;
        EXPECT_EQ(entry.m_text.find_first_of(std::wstring(L"\n\0", 2)), std::wstring::npos);
        for (wchar_t c : entry.m_text) EXPECT_LE(static_cast<unsigned>(c), 0xFFu);
        if (!entry.m_text.empty()) {
            EXPECT_NE(entry.m_text.front(), L' ');
            EXPECT_NE(entry.m_text.front(), L'\t');
            EXPECT_NE(entry.m_text.back(), L' ');
            EXPECT_NE(entry.m_text.back(), L'\t');
        }
    }
}

}  // namespace
}  // namespace tovik
