// Relative paths of the ".lap" file are taken against the application home,
// explicitly: not left to the system's loader, which searches its own folders,
// nor to whatever the current folder happens to be.
#include "base/PathText.h"

#include "config/Properties.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "startup/Startup.h"
#include "TestSupport.h"

namespace tovik {
namespace {

using test::native;

TEST(RelativePaths, WhatIsTakenFromTheCurrentFolder) {
    const struct {
        const wchar_t* path;
        bool relative;
    } cases[] = {
        {L"jre", true},
        {L"libjvm.so", true},
        {L"./jre", true},
        {L"../jre", true},
        {L"jre/bin/server/jvm.dll", true},
        {L"/usr/lib/jvm", false},
        {L"", false},
#ifdef _WIN32
        {L"jre\\bin\\server\\jvm.dll", true},
        {L".\\jre", true},
        {L"C:\\Java\\jre", false},
        {L"c:/Java/jre", false},
        {L"C:jre", false},   // taken from drive C's own current folder
        {L"\\Java\\jre", false},
        {L"\\\\server\\share\\jre", false},
        {L"\\\\?\\C:\\Java\\jre", false},
#else
        {L"C:\\Java\\jre", true},   // a file name like any other here
        {L"\\Java", true},
        {L"//server/share", false},
#endif
    };
    for (const auto& c : cases) EXPECT_EQ(platform::isRelativePath(c.path), c.relative) << c.path;
}

TEST(RelativePaths, AreJoinedToTheHome) {
#ifdef _WIN32
    const std::wstring home = L"C:\\App";
#else
    const std::wstring home = L"/opt/app";
#endif
    const struct {
        std::wstring path;
        std::wstring resolved;
    } cases[] = {
        {L"jre", home + native(L"/jre")},
        {native(L"jre/bin/server/jvm.dll"), home + native(L"/jre/bin/server/jvm.dll")},
        {L"libjvm.so", home + native(L"/libjvm.so")},
        {L".", home},
        {native(L"./jre"), home + native(L"/jre")},
        {native(L".//./jre"), home + native(L"/jre")},
        {native(L"./"), home},
        {native(L"../jre"), home + native(L"/../jre")},
        {L".jre", home + native(L"/.jre")},
        {L"", L""},
        {native(L"/elsewhere/jre"), native(L"/elsewhere/jre")},
    };
    for (const auto& c : cases) EXPECT_EQ(resolvedAgainst(home, c.path), c.resolved) << c.path;
    // Without a home nothing changes; a home with its separator gets no second one.
    EXPECT_EQ(resolvedAgainst(L"", L"jre"), L"jre");
    EXPECT_EQ(resolvedAgainst(home + platform::kDirSeparator, L"jre"), home + native(L"/jre"));
}

TEST(RelativePaths, TheConfiguredJvmAndJavaHomeAreFoundInTheHomeWhereverTheCurrentFolderIs) {
    test::TempDir dir;
    dir.write(L"app/jre/bin/server/jvm.dll", "");
    dir.write(L"app/libjvm.so", "");
    // The same names in the current folder, which must not be taken.
    dir.write(L"caller/jre/bin/server/jvm.dll", "");
    dir.write(L"caller/only-here.so", "");
    test::CurrentDirectory restore;
    ASSERT_TRUE(platform::changeDirectory(dir.file(L"caller")));

    Properties p;
    p.setFullPathAndNameOfExe(dir.file(L"app/bin/demo.exe"));
    ASSERT_EQ(p.getSelfHomePath(), dir.file(L"app"));
    p.setCustomJavaHomePath(L"jre");
    EXPECT_EQ(p.getCustomJavaHomePath(), dir.file(L"app/jre"));
    p.setCustomJvmPath(L"libjvm.so");
    EXPECT_EQ(p.getCustomJvmPath(), test::storedJvmPath(dir.file(L"app/libjvm.so")));
    p.setCustomJvmPath(native(L"./jre/bin/server/jvm.dll"));
    EXPECT_EQ(p.getCustomJvmPath(), test::storedJvmPath(dir.file(L"app/jre/bin/server/jvm.dll")));

    // What exists only relative to the current folder is not there.
    Properties other;
    other.setFullPathAndNameOfExe(dir.file(L"app/demo.exe"));
    other.setCustomJvmPath(L"only-here.so");
    EXPECT_EQ(other.getCustomJvmPath(), L"");
    other.setCustomJavaHomePath(L"missing");
    EXPECT_EQ(other.getCustomJavaHomePath(), L"");
    // An absolute path is kept as it is.
    other.setCustomJavaHomePath(dir.file(L"caller/jre"));
    EXPECT_EQ(other.getCustomJavaHomePath(), dir.file(L"caller/jre"));
}

TEST(ApplicationHome, IsEnteredOrItsFailureReported) {
    test::TempDir dir;
    dir.mkdir(L"home");
    test::CurrentDirectory restore;
    enterApplicationHome(dir.file(L"home"));
    EXPECT_EQ(platform::currentDirectory(), dir.file(L"home"));

    const std::wstring missing = dir.file(L"missing");
    EXPECT_EQ(test::reportedText([&] { enterApplicationHome(missing); }),
              L"Error in Java launcher. Could not change directory to the application home " + missing);
    EXPECT_EQ(platform::currentDirectory(), dir.file(L"home"));
    dir.write(L"a-file", "");
    EXPECT_EQ(test::reportedText([&] { enterApplicationHome(dir.file(L"a-file")); }),
              L"Error in Java launcher. Could not change directory to the application home " + dir.file(L"a-file"));

    // Without a home (the program's path could not be read) nothing is entered.
    enterApplicationHome(L"");
    EXPECT_EQ(platform::currentDirectory(), dir.file(L"home"));
}

}  // namespace
}  // namespace tovik
