// The ".lap" file in every language: read as UTF-8 when it is well-formed
// UTF-8 (a UTF-8 byte-order mark dropped), as UTF-16 after a UTF-16
// byte-order mark, and otherwise as ISO 8859-1 byte for byte, as before.
#include "config/FileEncoding.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"
#include "config/Properties.h"
#include "config/PropertiesFile.h"
#include "jvm/JVMCandidate.h"

namespace tovik {
namespace {

using Lines = std::vector<std::pair<std::int32_t, std::wstring>>;

// Text given as code points, in the conventions of wide text: a character
// beyond U+FFFF is two units where wchar_t has 16 bits.
std::wstring wide(std::u32string_view text) {
    // Splits code points above U+FFFF into a surrogate pair only where wchar_t is 16 bits. For
    // example, U+1F600 minus 0x10000 is 0xF600, which gives 0xD800+0x3D and 0xDC00+0x200, that is
    // D83D DE00.
    std::wstring out;
    for (char32_t c : text) {
        if (sizeof(wchar_t) == 2 && c >= 0x10000) {
            out += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<wchar_t>(c);
        }
    }
    return out;
}

// The bytes of text in UTF-8, as an editor saves it.
std::string utf8(std::u32string_view text) {
    std::string out;
    for (char32_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The bytes of text in UTF-16 with its byte-order mark, as Notepad saves
// "Unicode" (little-endian) and "Unicode big endian".
std::string utf16(std::u32string_view text, bool littleEndian) {
    // The units start with the mark U+FEFF, and the same surrogate split as wide is used. Writing
    // the low byte first makes the mark FF FE for little-endian; high byte first makes it FE FF.
    std::u16string units = u"\uFEFF";
    for (char32_t c : text) {
        if (c >= 0x10000) {
            units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            units += static_cast<char16_t>(c);
        }
    }
    std::string out;
    for (char16_t u : units) {
        const char low = static_cast<char>(u & 0xFF), high = static_cast<char>(u >> 8);
        out += littleEndian ? low : high;
        out += littleEndian ? high : low;
    }
    return out;
}

struct EncodingCase {
    const char* name;
    std::string bytes;
    FileEncoding encoding;
    Lines lines;
};

// readEntries returns the detected encoding and fills the entries; each entry keeps the line
// number of the file line it started on.
Lines read(const std::string& bytes, FileEncoding& encoding) {
    std::vector<PropertyFileEntry> entries;
    encoding = PropertiesFile::readEntries(bytes, entries);
    Lines lines;
    for (const PropertyFileEntry& entry : entries) lines.emplace_back(entry.m_lineNumber, entry.m_text);
    return lines;
}

const std::u32string kCyrillic = U"-Ddemo.greeting=\u041F\u0440\u0438\u0432\u0435\u0442 \u043C\u0438\u0440";
const std::u32string kJapanese = U"tovik.main.argument=\u3053\u3093\u306B\u3061\u306F";
const std::u32string kEmoji = U"tovik.main.argument=\U0001F600 \U0001F30D";

TEST(FileEncoding, EachFileIsReadInItsEncoding) {
    const std::u32string all = kCyrillic + U"\n# comment\n" + kJapanese + U"\n" + kEmoji + U"\n";
    const std::u32string crlf = kCyrillic + U"\r\n" + kJapanese + U" ^\r\n\U0001F600\r\n";
    const Lines allLines = {{1, wide(kCyrillic)}, {3, wide(kJapanese)}, {4, wide(kEmoji)}};
    const Lines crlfLines = {{1, wide(kCyrillic)}, {2, wide(kJapanese + U"\U0001F600")}};
    const EncodingCase cases[] = {
        {"empty", "", FileEncoding::Utf8, {}},
        {"ASCII", "tovik.main.class=demo.Main\n-Xss4m\n", FileEncoding::Utf8,
         {{1, L"tovik.main.class=demo.Main"}, {2, L"-Xss4m"}}},
        {"Latin-1: e acute as one byte", "-Dname=caf\xe9\n", FileEncoding::Latin1, {{1, L"-Dname=caf\u00e9"}}},
        {"Latin-1: every byte above 127", "a=\x80\xa0\xff\n", FileEncoding::Latin1, {{1, L"a=\u0080\u00a0\u00ff"}}},
        {"UTF-8: Cyrillic, Japanese and emoji", utf8(all), FileEncoding::Utf8, allLines},
        {"UTF-8 with byte-order mark", "\xEF\xBB\xBF" + utf8(all), FileEncoding::Utf8WithBom, allLines},
        {"UTF-8 with byte-order mark before the first key", "\xEF\xBB\xBFtovik.main.class=x\n",
         FileEncoding::Utf8WithBom, {{1, L"tovik.main.class=x"}}},
        {"UTF-16LE with byte-order mark", utf16(all, true), FileEncoding::Utf16LE, allLines},
        {"UTF-16BE with byte-order mark", utf16(all, false), FileEncoding::Utf16BE, allLines},
        {"UTF-16LE with CR LF and a continuation", utf16(crlf, true), FileEncoding::Utf16LE, crlfLines},
        {"UTF-16BE with CR LF and a continuation", utf16(crlf, false), FileEncoding::Utf16BE, crlfLines},
        // Meant as Latin-1 "Ã©" (C3 A9), these bytes are well-formed UTF-8:
        // the file is read as UTF-8, as Java reads such a property file.
        {"Latin-1 whose bytes happen to be UTF-8", "-Dname=\xC3\xA9\n", FileEncoding::Utf8, {{1, L"-Dname=\u00e9"}}},
        // One byte that is no UTF-8 anywhere makes the whole file Latin-1.
        {"invalid UTF-8 in the middle", utf8(kCyrillic) + "\n-Dx=caf\xe9\n" + utf8(kJapanese) + "\n",
         FileEncoding::Latin1,
         {{1, L"-Ddemo.greeting=\u00d0\u009f\u00d1\u0080\u00d0\u00b8\u00d0\u00b2\u00d0\u00b5\u00d1\u0082 "
              L"\u00d0\u00bc\u00d0\u00b8\u00d1\u0080"},
          {2, L"-Dx=caf\u00e9"},
          {3, L"tovik.main.argument=\u00e3\u0081\u0093\u00e3\u0082\u0093\u00e3\u0081\u00ab\u00e3\u0081\u00a1\u00e3"
              L"\u0081\u00af"}}},
        {"UTF-8 cut short at the end", "a=1\n\xE4\xB8", FileEncoding::Latin1, {{1, L"a=1"}, {2, L"\u00e4\u00b8"}}},
        {"an encoded surrogate is no UTF-8", "a=\xED\xA0\x80\n", FileEncoding::Latin1, {{1, L"a=\u00ed\u00a0\u0080"}}},
        {"an overlong form is no UTF-8", "a=\xC0\xAF\n", FileEncoding::Latin1, {{1, L"a=\u00c0\u00af"}}},
        {"a byte-order mark before bytes that are no UTF-8", "\xEF\xBB\xBF" "a=caf\xe9\n", FileEncoding::Latin1,
         {{1, L"\u00ef\u00bb\u00bfa=caf\u00e9"}}},
    };
    for (const EncodingCase& c : cases) {
        // The starting value is overwritten by read in every case.
        FileEncoding encoding = FileEncoding::Latin1;
        EXPECT_EQ(read(c.bytes, encoding), c.lines) << c.name;
        EXPECT_EQ(encoding, c.encoding) << c.name;
    }
}

// The rows cover a lone mark (empty text), a last odd byte, lone high and low surrogates, a
// complete pair, and a NUL unit. The NUL is kept as a character, which is why that text is built
// with an explicit length of 3.
TEST(FileEncoding, UnitsThatFormNoCharacterInUtf16BecomeTheReplacementCharacter) {
    const std::wstring r(1, L'\uFFFD');
    const struct {
        const char* name;
        std::string bytes;
        std::wstring text;
    } cases[] = {
        {"only the byte-order mark", "\xFF\xFE", L""},
        {"a last odd byte", std::string("\xFF\xFE" "a\0b", 5), L"a" + r},
        {"a high surrogate alone", std::string("\xFF\xFE\x3D\xD8" "x\0", 6), r + L"x"},
        {"a low surrogate alone", std::string("\xFF\xFE\x00\xDC" "x\0", 6), r + L"x"},
        {"a high surrogate at the end", std::string("\xFE\xFF\0x\xD8\x3D", 6), L"x" + r},
        {"a pair", std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6), wide(U"\U0001F600")},
        {"a NUL unit", std::string("\xFF\xFE" "a\0\0\0b\0", 8), std::wstring(L"a\0b", 3)},
    };
    for (const auto& c : cases) {
        // Detection and decoding are called separately here, so the decoding is checked apart from
        // the loader.
        const FileEncoding encoding = detectFileEncoding(c.bytes);
        EXPECT_TRUE(encoding == FileEncoding::Utf16LE || encoding == FileEncoding::Utf16BE) << c.name;
        EXPECT_EQ(decodeFileText(c.bytes, encoding), c.text) << c.name;
    }
}

TEST(FileEncoding, NamesForTheDebugLog) {
    EXPECT_EQ(std::wstring(fileEncodingName(FileEncoding::Latin1)), L"ISO-8859-1");
    EXPECT_EQ(std::wstring(fileEncodingName(FileEncoding::Utf8)), L"UTF-8");
    EXPECT_EQ(std::wstring(fileEncodingName(FileEncoding::Utf8WithBom)), L"UTF-8 with byte-order mark");
    EXPECT_EQ(std::wstring(fileEncodingName(FileEncoding::Utf16LE)), L"UTF-16LE");
    EXPECT_EQ(std::wstring(fileEncodingName(FileEncoding::Utf16BE)), L"UTF-16BE");
}

// The same fixed seed gives the same bytes on every run, so the claim about random bytes below is
// checked on one fixed sequence.
TEST(FileEncoding, EveryFileOfAsciiOrOfBytesThatAreNoUtf8ReadsAsBefore) {
    // Before, each byte was the character of its code.
    auto asBefore = [](const std::string& bytes) {
        std::wstring text(bytes.size(), L'\0');
        for (std::size_t i = 0; i < bytes.size(); ++i) text[i] = static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]));
        return text;
    };
    std::uint32_t state = 99;
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        // Each step keeps the top byte of the 32-bit state.
        return static_cast<char>(state >> 24);
    };
    for (int round = 0; round < 50; ++round) {
        // Masking the ASCII bytes to 7 bits keeps every one of them valid UTF-8.
        std::string ascii, any = "x";  // "x": no UTF-16 byte-order mark at the start
        for (int i = 0; i < 300; ++i) {
            ascii += static_cast<char>(next() & 0x7F);
            any += next();
        }
        EXPECT_EQ(detectFileEncoding(ascii), FileEncoding::Utf8) << round;
        EXPECT_EQ(decodeFileText(ascii, detectFileEncoding(ascii)), asBefore(ascii)) << round;
        // 300 random bytes are not UTF-8.
        EXPECT_EQ(detectFileEncoding(any), FileEncoding::Latin1) << round;
        EXPECT_EQ(decodeFileText(any, detectFileEncoding(any)), asBefore(any)) << round;
    }
}

// Through the loading of a file: the record says which encoding it was read
// in, and the debug log shows it.
TEST(FileEncoding, TheRecordNamesTheEncodingOfTheFileItWasLoadedFrom) {
    // Runs the whole load for each encoding: the same argument must come out every time, the
    // record must name the encoding, and no error may be reported.
    test::RecordingErrorSink sink;
    test::TempDir dir;
    JVMCandidate jvm;
    const std::wstring emoji = wide(U"\U0001F600 \U0001F30D");
    const struct {
        std::string bytes;
        const wchar_t* name;
        std::wstring argument;
    } cases[] = {
        {utf16(kEmoji + U"\n", true), L"UTF-16LE", emoji},
        {utf16(kEmoji + U"\n", false), L"UTF-16BE", emoji},
        {"\xEF\xBB\xBF" + utf8(kEmoji + U"\n"), L"UTF-8 with byte-order mark", emoji},
        {utf8(kEmoji + U"\n"), L"UTF-8", emoji},
        {"tovik.main.argument=caf\xe9\n", L"ISO-8859-1", L"caf\u00e9"},
    };
    for (const auto& c : cases) {
        Properties properties;
        properties.setFullPathAndNameOfExe(dir.file(L"demo.exe"));
        dir.write(L"demo.lap", c.bytes);
        PropertiesFile(properties, [&](Properties&) { return &jvm; }).loadConfigurationFile();
        EXPECT_EQ(properties.getConfigurationFileEncoding(), c.name);
        const std::wstring dump = properties.toString();
        // The search includes the neighbouring field names, so the encoding is checked at its
        // place in the dump, between the configuration file and the command line.
        EXPECT_NE(dump.find(L",m_callerDir=,m_configurationFile=" + dir.file(L"demo.lap") +
                            L",m_configurationFileEncoding=" + std::wstring(c.name) + L",m_commandLine"),
                  std::wstring::npos)
            << std::string(dump.begin(), dump.end());
        EXPECT_EQ(properties.getCommandLineArguments(), std::vector<std::wstring>{c.argument}) << c.name;
    }
    EXPECT_TRUE(sink.texts.empty());
}

}  // namespace
}  // namespace tovik
