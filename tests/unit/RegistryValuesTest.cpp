// Registry values as installers (or damage) may leave them, read through the
// real registry: only proper text values name a Java home.
#ifdef _WIN32

#include <windows.h>

#include "JvmSelectionFixture.h"
#include "platform/Registry.h"

namespace tovik {
namespace {

using namespace test;

// Made on use: a namespace-scope copy of kJreKey could be made before kJreKey
// itself (an inline variable of another file), as the ARM64 build's does.
std::wstring versionKey() { return kJreKey + L"\\1.8.0_301"; }

class RegistryValues : public JvmSelection {};

TEST_F(RegistryValues, OnlyTerminatedTextOfAtMost259CharactersIsRead) {
    const std::wstring text259(259, L'x');
    const std::wstring text260(260, L'y');
    const std::wstring shortText = L"C:\\Java";
    const DWORD number = 7;
    const unsigned char binary[] = {'C', 0, ':', 0, 0, 0};
    registry.setRaw(versionKey(), L"s259", REG_SZ, text259.c_str(), 260 * sizeof(wchar_t));
    registry.setRaw(versionKey(), L"s260", REG_SZ, text260.c_str(), 261 * sizeof(wchar_t));
    // The system counts a NUL that follows the data as its terminator, so the
    // unterminated text is followed by another character.
    const std::wstring unterminated = shortText + L"X";
    registry.setRaw(versionKey(), L"noNul", REG_SZ, unterminated.c_str(), static_cast<DWORD>(shortText.size() * sizeof(wchar_t)));
    registry.setRaw(versionKey(), L"oddBytes", REG_SZ, shortText.c_str(), 5);
    registry.setRaw(versionKey(), L"number", REG_DWORD, &number, sizeof number);
    registry.setRaw(versionKey(), L"binary", REG_BINARY, binary, sizeof binary);
    registry.setRaw(versionKey(), L"expand", REG_EXPAND_SZ, shortText.c_str(), static_cast<DWORD>((shortText.size() + 1) * sizeof(wchar_t)));
    registry.setRaw(versionKey(), L"embeddedNul", REG_SZ, L"C:\\A\0B", 7 * sizeof(wchar_t));

    struct Case { const wchar_t* name; bool read; std::wstring text; } cases[] = {
        {L"s259", true, text259},      {L"s260", false, L""},     {L"noNul", false, L""},
        {L"oddBytes", false, L""},     {L"number", false, L""},   {L"binary", false, L""},
        {L"expand", true, shortText},  {L"embeddedNul", true, L"C:\\A"}, {L"missing", false, L""},
    };
    for (const Case& c : cases) {
        std::wstring value = L"unchanged";
        EXPECT_EQ(platform::registry().readString(versionKey(), c.name, value), c.read) << narrow(c.name);
        if (c.read) {
            EXPECT_EQ(value, c.text) << narrow(c.name);
        }
    }
    std::uint32_t read = 0;
    EXPECT_TRUE(platform::registry().readNumber(versionKey(), L"number", read));
    EXPECT_EQ(read, 7u);
    EXPECT_FALSE(platform::registry().readNumber(versionKey(), L"expand", read));
}

TEST_F(RegistryValues, AJavaHomeThatIsNoProperTextGivesNoCandidate) {
    const std::wstring home = makeHome(dir, L"jre8", HomeLayout::Runtime, {L"client"});
    const DWORD number = 1;
    const std::wstring longHome = home + std::wstring(300, L'\\');
    registry.setRaw(kJreKey + L"\\1", L"JavaHome", REG_DWORD, &number, sizeof number);
    const std::wstring unterminated = home + L"X";
    registry.setRaw(kJreKey + L"\\2", L"JavaHome", REG_SZ, unterminated.c_str(), static_cast<DWORD>(home.size() * sizeof(wchar_t)));
    registry.setRaw(kJreKey + L"\\3", L"JavaHome", REG_SZ, longHome.c_str(), static_cast<DWORD>((longHome.size() + 1) * sizeof(wchar_t)));
    registry.setRaw(kJreKey + L"\\4", L"JavaHome", REG_BINARY, home.c_str(), static_cast<DWORD>((home.size() + 1) * sizeof(wchar_t)));
    EXPECT_EQ(firstLine(failure()), L"Error in Java launcher. No acceptable JVMs were found.");
    registry.setString(kJreKey + L"\\5", L"JavaHome", home);
    EXPECT_EQ(choose().getVersion(), L"5");
}

}  // namespace
}  // namespace tovik

#endif
