// Java homes found as folders: the release file's version, the homes of a
// folder of installations, and (on Linux) the real ones under /usr/lib/jvm.
#include "jvm/JavaHomeFolder.h"

#include <algorithm>
#include <filesystem>

#include "jvm/ComparableVersion.h"
#include "JvmSelectionFixture.h"
#include "platform/Files.h"
#include "platform/Libraries.h"

namespace tovik {
namespace {

using namespace test;

TEST(JavaHomeFolder, ReleaseVersion) {
    // The value of JAVA_VERSION counts with or without quotes. Keys that only start alike, a
    // commented line, an empty value, a space inside or non-ASCII digits give none, and 300 digits
    // are cut to 99.
    struct Case { std::string text; std::wstring version; } cases[] = {
        {"JAVA_VERSION=\"17.0.15\"\n", L"17.0.15"},
        {"IMPLEMENTOR=\"Eclipse Adoptium\"\r\nJAVA_VERSION=\"1.8.0_292\"\r\nOS_NAME=\"Linux\"\r\n", L"1.8.0_292"},
        {"JAVA_VERSION=21", L"21"},
        {"JAVA_RUNTIME_VERSION=\"17.0.15+6\"\nJAVA_VERSION_DATE=\"2025-04-15\"\n", L""},
        {"# JAVA_VERSION=\"9\"\n", L""},
        {"", L""},
        {"JAVA_VERSION=\"\"\n", L""},
        {"JAVA_VERSION=\"17 .0\"\n", L""},
        {"JAVA_VERSION=\"\xD9\xA1\xD9\xA7\"\n", L""},   // non-ASCII digits are no version
        {"JAVA_VERSION=\"" + std::string(300, '1') + "\"\n", std::wstring(99, L'1')},
    };
    // The message shows at most 60 bytes, as one row is 300 digits long.
    for (const Case& c : cases) EXPECT_EQ(JavaHomeFolder::releaseVersion(c.text), c.version) << c.text.substr(0, 60);
}

class InstallationFolders : public JvmSelection {};

TEST_F(InstallationFolders, HomesOfAFolderAreCandidatesInNameOrder) {
    // b-jdk-21 also gets a compiler in bin, so it counts as sdk, while a-jre-11, without one,
    // counts as jre.
    const std::wstring jdk21 = makeHome(dir, L"jvm/b-jdk-21", HomeLayout::Runtime, {L"server"});
    dir.write(L"jvm/b-jdk-21/release", "JAVA_VERSION=\"21.0.1\"\n");
    // The compiler gets .exe where the directory separator is a backslash.
    dir.write(L"jvm/b-jdk-21/" + native(L"bin/javac") + std::wstring(platform::kDirSeparator == L'\\' ? L".exe" : L""), "");
    makeHome(dir, L"jvm/a-jre-11", HomeLayout::Runtime, {L"server"});
    dir.write(L"jvm/a-jre-11/release", "JAVA_VERSION=\"11.0.2\"\n");
    // A home without a release file is left out, with a log line naming it.
    makeHome(dir, L"jvm/c-no-release", HomeLayout::Runtime, {L"server"});
    // Folders whose names begin with a dot are skipped even with a release file, and so is the
    // plain file a-file below.
    makeHome(dir, L"jvm/.hidden", HomeLayout::Runtime, {L"server"});
    dir.write(L"jvm/.hidden/release", "JAVA_VERSION=\"99\"\n");
    dir.write(L"jvm/a-file", "");
    JVMSelector::installationFolders() = {dir.file(L"jvm")};

    // Two candidates remain, in folder-name order a-jre-11 then b-jdk-21, whatever their versions.
    const std::vector<JVMCandidate> candidates = located();
    ASSERT_EQ(candidates.size(), 2u) << logText();
    EXPECT_EQ(candidates[0].getVersion(), L"11.0.2");
    EXPECT_EQ(candidates[0].getJavaBundle(), L"jre");
    EXPECT_EQ(candidates[1].getVersion(), L"21.0.1");
    EXPECT_EQ(candidates[1].getJavaBundle(), L"sdk");
    EXPECT_TRUE(logHas(L"c-no-release: no release file")) << logText();

    // Without bounds the greater version, 21.0.1, is chosen; a maximum of 20 then leaves 11.0.2.
    const JVMCandidate chosen = choose();
    EXPECT_EQ(chosen.getJavaHomePath(), jdk21);
    properties.setMaxJavaVersion(L"20");
    EXPECT_EQ(choose().getVersion(), L"11.0.2");
}

#ifndef _WIN32

TEST_F(InstallationFolders, AHomeReachedTwiceByALinkIsOneCandidate) {
    makeHome(dir, L"jvm/java-17", HomeLayout::Runtime, {L"server"});
    dir.write(L"jvm/java-17/release", "JAVA_VERSION=\"17.0.2\"\n");
    // A relative link java-1.17.0 beside java-17 reaches the same home under a second name.
    std::filesystem::create_directory_symlink("java-17", std::filesystem::path(dir.file(L"jvm/java-1.17.0")));
    JVMSelector::installationFolders() = {dir.file(L"jvm")};
    std::vector<JVMCandidate> candidates;
    JVMSelector(properties.selectionCriteria()).locateJvms(candidates);
    // The home is one candidate, named by java-1.17.0, which sorts first because '.' comes before
    // '7'.
    ASSERT_EQ(candidates.size(), 1u);
    EXPECT_EQ(candidates[0].getJavaHomePath(), dir.file(L"jvm/java-1.17.0"));   // the first name of the two
}

TEST_F(InstallationFolders, Java8LayoutsOnLinux) {
    dir.write(L"jvm/jdk8/release", "JAVA_VERSION=\"1.8.0_292\"\n");
    dir.write(L"jvm/jdk8/bin/javac", "");
    // The jdk8 library sits under jre/lib/amd64/server and the jre8 one under lib/amd64/client,
    // and both are found.
    dir.write(L"jvm/jdk8/jre/lib/amd64/server/libjvm.so", "");
    dir.write(L"jvm/jre8/release", "JAVA_VERSION=\"1.8.0_291\"\n");
    dir.write(L"jvm/jre8/lib/amd64/client/libjvm.so", "");
    JVMSelector::installationFolders() = {dir.file(L"jvm")};
    std::vector<JVMCandidate> candidates = ranked();
    ASSERT_EQ(candidates.size(), 2u) << logText();
    EXPECT_EQ(candidates[0].getJvmPath(), dir.file(L"jvm/jdk8/jre/lib/amd64/server/libjvm.so"));
    EXPECT_EQ(candidates[1].getJvmPath(), dir.file(L"jvm/jre8/lib/amd64/client/libjvm.so"));
    EXPECT_EQ(choose().getVersion(), L"1.8.0_292");
}

TEST_F(InstallationFolders, AStarInAHomesNameIsPartOfTheName) {
    // A folder named "jdk*" has no JVM of its own; its name is no pattern
    // that finds the neighbour's library or compiler.
    dir.write(L"jvm/jdk*/release", "JAVA_VERSION=\"99\"\n");
    dir.write(L"jvm/jdk-17/release", "JAVA_VERSION=\"17.0.2\"\n");
    dir.write(L"jvm/jdk-17/bin/javac", "");
    dir.write(L"jvm/jdk-17/lib/server/libjvm.so", "");
    JVMSelector::installationFolders() = {dir.file(L"jvm")};
    // Only jdk-17 has a library of its own, so it alone ranks.
    std::vector<JVMCandidate> candidates = ranked();
    ASSERT_EQ(candidates.size(), 1u) << logText();
    EXPECT_EQ(candidates[0].getJvmPath(), dir.file(L"jvm/jdk-17/lib/server/libjvm.so"));
    const std::vector<JVMCandidate> all = located();
    // located still lists the jdk* home, found by its release version 99.
    const auto star = std::find_if(all.begin(), all.end(), [](const JVMCandidate& c) { return c.getVersion() == L"99"; });
    ASSERT_NE(star, all.end()) << logText();
    EXPECT_EQ(star->getJavaBundle(), L"jre");   // the neighbour's compiler is not its own
}

// The machine's own Java installations, found without any configuration.
class RealJavaHomes : public JvmSelection {
protected:
    // Only /usr/lib/jvm is searched, so these tests see the installations there and skip when
    // there are none.
    RealJavaHomes() { JVMSelector::installationFolders() = {L"/usr/lib/jvm"}; }
};

TEST_F(RealJavaHomes, OpenJdk17IsFoundWithoutConfiguration) {
    if (!std::filesystem::exists("/usr/lib/jvm/java-17-openjdk-amd64/lib/server/libjvm.so"))
        GTEST_SKIP() << "OpenJDK 17 is not installed";
    properties.setMinJavaVersion(L"17");
    // Bounds of 17 and 17.999 keep the choice to version 17 releases.
    properties.setMaxJavaVersion(L"17.999");
    const JVMCandidate chosen = choose();
    // Both paths are made canonical so the check holds when the chosen home is reached through a
    // link.
    EXPECT_EQ(std::filesystem::canonical(std::filesystem::path(chosen.getJavaHomePath())),
              std::filesystem::canonical("/usr/lib/jvm/java-17-openjdk-amd64"));
    EXPECT_EQ(chosen.getJavaBundle(), L"sdk");
    EXPECT_EQ(chosen.getBinJvmDir(), L"server");
    EXPECT_EQ(chosen.getJvmPath(), chosen.getJavaHomePath() + L"/lib/server/libjvm.so");
    EXPECT_EQ(chosen.getVersion().substr(0, 3), L"17.");
    // The chosen library must be built for the machine the launcher runs on.
    EXPECT_EQ(platform::libraryMachine(chosen.getJvmPath()), platform::ownMachine());
}

TEST_F(RealJavaHomes, WithoutBoundsTheGreatestInstalledVersionWins) {
    if (JavaHomeFolder::homesIn(L"/usr/lib/jvm").empty()) GTEST_SKIP() << "no Java installed";
    const JVMCandidate chosen = choose();
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(chosen.getJvmPath())));
    for (const std::wstring& home : JavaHomeFolder::homesIn(L"/usr/lib/jvm")) {
        JVMCandidate other;
        std::wstring whyNot;
        // Homes that describe refuses are passed over, and each described one must have a version
        // no greater than the chosen one.
        if (JavaHomeFolder::describe(home, other, whyNot)) {
            EXPECT_GE(getComparableVersion(chosen.getVersion()), getComparableVersion(other.getVersion()))
                << narrow(home);
        }
    }
}

#endif

}  // namespace
}  // namespace tovik
