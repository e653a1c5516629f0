// Loading libraries: the system's reason when a library does not load reaches
// the user whole (where the system's text has a placeholder for the file, the
// file is named); the machine a library was built for.
#include <string>
#include <vector>

#include "JvmTestSupport.h"
#include "platform/Libraries.h"
#include "TestSupport.h"

namespace tovik {
namespace {

bool hasPlaceholder(const std::wstring& text) {
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == L'%' && text[i + 1] >= L'0' && text[i + 1] <= L'9') return true;
    return false;
}

TEST(LibraryLoad, TheReasonNamesTheFileAndHasNoPlaceholder) {
    test::TempDir dir;
    const struct {
        const wchar_t* name;
        std::string bytes;
    } cases[] = {
        {L"empty.dll", ""},
        {L"text.dll", "not a library at all\n"},
        {L"header-only.dll", std::string("MZ") + std::string(200, '\0')},
    };
    for (const auto& c : cases) {
        dir.write(c.name, c.bytes);
        const std::wstring path = dir.file(c.name);
        std::wstring reason;
        EXPECT_EQ(platform::Library::load(path, reason), nullptr) << c.name;
        const std::string shown(reason.begin(), reason.end());
        EXPECT_FALSE(hasPlaceholder(reason)) << shown;
        EXPECT_NE(reason.find(path), std::wstring::npos) << shown;
    }
}

// The machine a JVM library was built for is read from its headers, and the
// launcher knows its own: an ARM64 launcher that did not would take no JVM at all.
TEST(LibraryLoad, TheMachineOfALibraryAndOfTheLauncher) {
    test::TempDir dir;
    EXPECT_EQ(platform::ownMachine(), test::buildMachine());
    std::vector<std::wstring> machines = test::otherMachines();
    machines.push_back(test::buildMachine());
    for (const std::wstring& machine : machines) {
        dir.write(machine + L".lib", test::libraryImage(machine));
        EXPECT_EQ(platform::libraryMachine(dir.file(machine + L".lib")), machine) << std::string(machine.begin(), machine.end());
    }
}

}  // namespace
}  // namespace tovik
