// Linux file names, arguments and environment values are bytes that need not
// be UTF-8: each byte that is not part of well-formed UTF-8 is kept as a lone
// surrogate and turned back into the same byte, so that such a folder or jar
// is found where it is.
#ifndef _WIN32

#include <filesystem>
#include <fstream>
#include <string>

#include "config/Properties.h"
#include "config/PropertiesFile.h"
#include "jvm/JVMCandidate.h"
#include "platform/posix/Utf8.h"
#include "platform/Text.h"
#include "TestSupport.h"

namespace tovik {
namespace {

namespace fs = std::filesystem;
using platform::posix::fromUtf8;
using platform::posix::toUtf8;

TEST(Utf8FileNames, WellFormedTextIsDecodedAndAnyOtherByteKeptAsASurrogate) {
    const struct {
        const char* what;
        std::string bytes;
        std::wstring text;
    } cases[] = {
        {"ASCII", "lib/a.jar", L"lib/a.jar"},
        {"two, three and four bytes", "\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80", L"\u00e9\u4e2d\U0001F600"},
        {"Latin-1", "caf\xe9.jar", L"caf\xdce9.jar"},
        {"a folder of two bytes", "\xff\xfe", L"\xdcff\xdcfe"},
        {"a lone continuation byte", "a\x80z", L"a\xdc80z"},
        {"cut short", "\xe4\xb8", L"\xdce4\xdcb8"},
        {"cut short before ASCII", "\xe4\xb8x", L"\xdce4\xdcb8x"},
        {"an overlong slash", "\xc0\xaf", L"\xdcc0\xdcaf"},
        {"an encoded surrogate", "\xed\xa0\x80", L"\xdced\xdca0\xdc80"},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", L"\xdcf4\xdc90\xdc80\xdc80"},
        {"a bad byte, then a character", "\xff\xc3\xa9", L"\xdcff\u00e9"},
    };
    // Each case is checked both ways, and once more through the platform's narrow conversions,
    // which must give back the very same bytes.
    for (const auto& c : cases) {
        EXPECT_EQ(fromUtf8(c.bytes), c.text) << c.what;
        EXPECT_EQ(toUtf8(c.text), c.bytes) << c.what;
        std::string narrow;
        EXPECT_TRUE(platform::toNarrow(platform::fromNarrow(c.bytes), narrow));
        EXPECT_EQ(narrow, c.bytes) << c.what;
    }
}

TEST(Utf8FileNames, EveryByteSequenceSurvivesTheWayThereAndBack) {
    // A fixed seed and a linear congruential step make the 200 strings of 64 bytes the same on
    // every run. The top byte is taken because the low bits of such a generator repeat with short
    // periods.
    std::uint32_t state = 2024;
    for (int round = 0; round < 200; ++round) {
        std::string bytes;
        for (int i = 0; i < 64; ++i) {
            state = state * 1664525u + 1013904223u;
            bytes += static_cast<char>(state >> 24);
        }
        EXPECT_EQ(toUtf8(fromUtf8(bytes)), bytes) << round;
    }
}

// Surrogates 0xDC80 to 0xDCFF stand for the bytes 0x80 to 0xFF. A high surrogate, one just below
// or just above that range, and a value beyond U+10FFFF all give the replacement character.
TEST(Utf8FileNames, SurrogatesThatStandForNoByteBecomeTheReplacementCharacter) {
    EXPECT_EQ(toUtf8(std::wstring(1, static_cast<wchar_t>(0xD800))), "\xef\xbf\xbd");
    EXPECT_EQ(toUtf8(std::wstring(1, static_cast<wchar_t>(0xDC7F))), "\xef\xbf\xbd");
    EXPECT_EQ(toUtf8(std::wstring(1, static_cast<wchar_t>(0xDD00))), "\xef\xbf\xbd");
    EXPECT_EQ(toUtf8(std::wstring(1, static_cast<wchar_t>(0x110000))), "\xef\xbf\xbd");
}

TEST(Utf8FileNames, ALapFileInAFolderNamedWithOtherBytesIsRead) {
    test::TempDir dir;
    const fs::path folder = fs::path(toUtf8(dir.path())) / "\xff\xfe";
    fs::create_directories(folder / "lib");
    {
        // The inner scope closes both streams, so their contents are on disk before the loader
        // reads them.
        std::ofstream(folder / "demo.lap", std::ios::binary)
            << "tovik.main.class=demo.Main\ntovik.classpath.jars.dir=${SELF_HOME}/lib\n";
        std::ofstream(folder / "lib" / "caf\xe9.jar", std::ios::binary) << "";
    }
    test::RecordingErrorSink sink;
    Properties properties;
    // The exe path is handed over decoded, so ${SELF_HOME} expands to a folder name holding lone
    // surrogates.
    properties.setFullPathAndNameOfExe(fromUtf8((folder / "demo").string()));
    JVMCandidate jvm;
    PropertiesFile(properties, [&](Properties&) { return &jvm; }).loadConfigurationFile();
    EXPECT_EQ(properties.getMainClass(), L"demo.Main");
    EXPECT_TRUE(sink.texts.empty());
    // The jar's name reaches the JVM's option as the bytes it has on disk.
    std::string classPath;
    ASSERT_TRUE(platform::toNarrow(properties.getJarsInClasspath(), classPath));
    // The jar is the last class path entry; if no ':' were present, npos + 1 wraps to 0 and the
    // whole string is taken.
    const std::string entry = classPath.substr(classPath.rfind(':') + 1);
    EXPECT_EQ(entry, (folder / "lib" / "caf\xe9.jar").string());
    // That the entry exists as a path shows the surrogates were turned back into the folder's and
    // the jar's bytes on disk.
    EXPECT_TRUE(fs::exists(fs::path(entry)));
}

}  // namespace
}  // namespace tovik

#endif
