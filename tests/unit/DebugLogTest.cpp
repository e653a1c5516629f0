#include "launch/DebugLog.h"

#include <fstream>
#include <sstream>

#include "platform/Files.h"
#include "TestSupport.h"

namespace tovik {
namespace {

#ifdef _WIN32
const std::string kBreak = "\r\n";
#else
const std::string kBreak = "\n";
#endif

std::string readAll(const std::wstring& path) {
    std::string bytes;
    EXPECT_TRUE(platform::readFileBytes(path, bytes));
    return bytes;
}

TEST(DebugLog, EveryCharacterIsWrittenInUtf8) {
    struct Case {
        std::wstring text;
        std::string bytes;
    } cases[] = {
        {L"The chosen JVM: x", "The chosen JVM: x"},
        {L"", ""},
        {L"caf\u00e9 \u00ff", "caf\xc3\xa9 \xc3\xbf"},
        {L"a\u0100b\u20acc", "a\xc4\x80" "b\xe2\x82\xac" "c"},
        {L"a\U0001F600b", "a\xf0\x9f\x98\x80" "b"},  // one character, also where it is two UTF-16 units
        {L"x\u4e2d\u6587y", "x\xe4\xb8\xad\xe6\x96\x87y"},
        {std::wstring(L"a") + static_cast<wchar_t>(0xD800) + L"b", "a\xef\xbf\xbd" "b"},  // half a pair
    };
    for (const Case& c : cases) EXPECT_EQ(debugLineBytes(c.text), c.bytes + kBreak);
}

TEST(DebugLog, ALineFeedInsideAValueIsWrittenAsTheLineBreak) {
    // A command-line argument may hold line feeds; the file is text.
    EXPECT_EQ(debugLineBytes(L"a=x\ny\n"), "a=x" + kBreak + "y" + kBreak + kBreak);
    EXPECT_EQ(debugLineBytes(L"a\rb"), "a\rb" + kBreak);
}

TEST(DebugLog, LinesAreAppendedAndTheFileIsCreated) {
    test::TempDir dir;
    const std::wstring file = dir.file(L"launch.log");
    writeDebugLine(file, L"first \u0416 line");
    writeDebugLine(file, L"second");
    EXPECT_EQ(readAll(file), "first \xd0\x96 line" + kBreak + "second" + kBreak);
}

TEST(DebugLog, AFileThatCannotBeOpenedIsSkipped) {
    test::TempDir dir;
    const std::wstring file = dir.file(L"missing/folder/launch.log");
    writeDebugLine(file, L"lost");
    std::string bytes;
    EXPECT_FALSE(platform::readFileBytes(file, bytes));
}

}  // namespace
}  // namespace tovik
