// Jar folders and library folders scanned into the class path and the library
// path, on real folders in a temporary directory.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>

#include "base/TextReaders.h"
#include "config/Properties.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "TestSupport.h"

namespace tovik {
namespace {

namespace fs = std::filesystem;
using test::native;

constexpr wchar_t kSep = platform::kPathListSeparator;

// The entries of a path list, without the separator that precedes each.
std::vector<std::wstring> entries(const std::wstring& list) {
    std::vector<std::wstring> result;
    if (list.empty()) return result;
    EXPECT_EQ(list[0], kSep) << "every entry is preceded by the separator";
    std::size_t start = 1;
    for (;;) {
        const std::size_t end = list.find(kSep, start);
        result.push_back(list.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
        if (end == std::wstring::npos) return result;
        start = end + 1;
    }
}

// Makes a temporary folder the current directory, so that relative folder names
// behave as they do in a launch, and goes back afterwards.
class ScanTest : public ::testing::Test {
protected:
    ScanTest() { platform::changeDirectory(dir.path()); }

    // Names of a folder in the order the system lists them, "." and ".." left out.
    static std::vector<std::wstring> listed(const std::wstring& folder) {
        std::vector<std::wstring> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(folder)))
            names.push_back(entry.path().filename().wstring());
        return names;
    }

    // The lib folder of the examples: two jars, three look-alikes and a folder
    // named like a jar, which holds a jar of its own.
    void makeLib() {
        dir.write(L"lib/a.JAR", "");
        dir.write(L"lib/b.jar", "");
        dir.write(L"lib/notes.txt", "");
        dir.write(L"lib/x.jar.bak", "");
        dir.write(L"lib/.jar", "");
        dir.write(L"lib/sub.jar/inner.jar", "");
    }

    test::RecordingErrorSink sink;
    test::TempDir dir;
    Properties properties;

private:
    test::CurrentDirectory m_restore;  // after dir: the folder is left before it goes
};

TEST(DirectorySearch, ListsEveryEntryExceptDotAndDotDot) {
    test::TempDir dir;
    dir.write(L"a.jar", "");
    dir.write(L".hidden", "");
    dir.mkdir(L"sub");
    platform::DirectorySearch search(dir.path() + platform::kDirSeparator);
    ASSERT_TRUE(search.isOpen());
    std::set<std::pair<std::wstring, bool>> found;
    platform::DirectoryEntry entry;
    while (search.next(entry)) EXPECT_TRUE(found.emplace(entry.name, entry.isDirectory).second) << entry.name;
    EXPECT_EQ(found, (std::set<std::pair<std::wstring, bool>>{{L".hidden", false}, {L"a.jar", false}, {L"sub", true}}));
}

TEST_F(ScanTest, AFolderGivesItsJarsInAnyLetterCaseInListingOrder) {
    makeLib();
    properties.addJarsToClasspath(L"lib", false);
    std::wstring expected;
    for (const std::wstring& name : listed(L"lib"))
        if (name == L"a.JAR" || name == L"b.jar") expected += kSep + native(L"lib/") + name;
    EXPECT_EQ(properties.getJarsInClasspath(), expected);
    EXPECT_EQ(entries(properties.getJarsInClasspath()).size(), 2u);
}

TEST_F(ScanTest, OnlyNamesLongerThanTheExtensionAreJars) {
    const std::vector<std::pair<std::wstring, bool>> cases = {
        {L"a.jar", true},  {L"A.JAR", true},     {L"b.Jar", true},         {L".jar", false},
        {L"jar", false},   {L"x.jar.bak", false}, {L"notes.txt", false},   {L"ajar", false},
        {L"..jar", true},  {L"c.jarx", false},    {L"with blank.jar", true}, {L"d.zip", false},
    };
    for (const auto& [name, taken] : cases) {
        test::TempDir one;
        one.write(name, "");
        Properties p;
        p.addJarsToClasspath(one.path(), false);
        const std::wstring expected =
            taken ? kSep + one.path() + platform::kDirSeparator + name : std::wstring();
        EXPECT_EQ(p.getJarsInClasspath(), expected) << name;
    }
}

TEST_F(ScanTest, TheSeparatorIsAddedOnlyWhenTheFolderTextLacksIt) {
    dir.write(L"lib/one.jar", "");
    properties.addJarsToClasspath(native(L"lib/"), false);
    properties.addJarsToClasspath(L"lib", false);
    properties.addJarsToClasspath(dir.file(L"lib"), false);
    const std::wstring one = native(L"lib/one.jar");
    EXPECT_EQ(properties.getJarsInClasspath(),
              kSep + one + kSep + one + kSep + dir.path() + platform::kDirSeparator + one);
}

TEST_F(ScanTest, NonRecursiveScanNeitherEntersNorTakesSubfolders) {
    makeLib();
    dir.write(L"lib/sub/d.jar", "");
    properties.addJarsToClasspath(L"lib", false);
    for (const std::wstring& entry : entries(properties.getJarsInClasspath()))
        EXPECT_TRUE(entry == native(L"lib/a.JAR") || entry == native(L"lib/b.jar")) << entry;
}

TEST_F(ScanTest, RecursiveScanIsDepthFirstInListingOrder) {
    // Jars on three levels, and sibling folders, so that the place of each
    // subfolder's jars among its parent's shows.
    dir.write(L"lib/a.jar", "");
    dir.write(L"lib/m.jar", "");
    dir.write(L"lib/z.jar", "");
    dir.write(L"lib/sub/d.jar", "");
    dir.write(L"lib/sub/e.jar", "");
    dir.write(L"lib/sub/deeper/f.jar", "");
    dir.write(L"lib/sub/deeper/readme.txt", "");
    dir.write(L"lib/other/g.jar", "");
    dir.mkdir(L"lib/empty");
    dir.write(L"lib/folder.jar/h.jar", "");

    // What a depth-first walk in listing order gives, made with the standard
    // library's own listing.
    std::wstring expected;
    std::function<void(const std::wstring&)> walk = [&](const std::wstring& folder) {
        for (const std::wstring& name : listed(folder)) {
            const std::wstring path = folder + platform::kDirSeparator + name;
            if (fs::is_directory(fs::path(path))) walk(path);
            else if (name.size() > 4 && toLowerAscii(name.substr(name.size() - 4)) == L".jar") expected += kSep + path;
        }
    };
    walk(L"lib");

    properties.addJarsToClasspath(L"lib", true);
    EXPECT_EQ(properties.getJarsInClasspath(), expected);
    const std::vector<std::wstring> found = entries(properties.getJarsInClasspath());
    EXPECT_EQ(std::set<std::wstring>(found.begin(), found.end()),
              (std::set<std::wstring>{native(L"lib/a.jar"), native(L"lib/m.jar"), native(L"lib/z.jar"),
                                      native(L"lib/sub/d.jar"), native(L"lib/sub/e.jar"),
                                      native(L"lib/sub/deeper/f.jar"), native(L"lib/other/g.jar"),
                                      native(L"lib/folder.jar/h.jar")}));
    EXPECT_EQ(found.size(), 8u);

    // The jars of one folder and all below it stand together.
    const auto first = std::find_if(found.begin(), found.end(),
                                    [](const std::wstring& e) { return startsWith(e, native(L"lib/sub/")); });
    ASSERT_NE(first, found.end());
    EXPECT_TRUE(std::all_of(first, first + 3, [](const std::wstring& e) { return startsWith(e, native(L"lib/sub/")); }));
}

TEST_F(ScanTest, AMissingFolderAddsNothingAndReportsNothing) {
    properties.addJarsToClasspath(L"missing", true);
    properties.addJarsToClasspath(L"missing", false);
    EXPECT_EQ(properties.getJarsInClasspath(), L"");
    EXPECT_TRUE(sink.texts.empty());
}

TEST_F(ScanTest, AFolderNamedTwiceIsListedTwice) {
    dir.write(L"lib/one.jar", "");
    properties.addJarsToClasspath(L"lib", false);
    properties.addJarsToClasspath(L"lib", true);
    const std::wstring one = kSep + native(L"lib/one.jar");
    EXPECT_EQ(properties.getJarsInClasspath(), one + one);
}

TEST_F(ScanTest, LibraryFolderIsAddedAsWrittenEvenWhenMissing) {
    properties.addDirectoriesToLibraryPath(L"missing", false);
    properties.addDirectoriesToLibraryPath(L"missing", true);
    properties.addDirectoriesToLibraryPath(native(L"with/trailing/"), false);
    EXPECT_EQ(properties.getLibraryPath(),
              std::wstring() + kSep + L"missing" + kSep + L"missing" + kSep + native(L"with/trailing/"));
    EXPECT_TRUE(sink.texts.empty());
}

TEST_F(ScanTest, RecursiveLibraryFoldersComeBeforeTheirSubfolders) {
    dir.mkdir(L"native/win/x86");
    properties.addDirectoriesToLibraryPath(L"native", true);
    EXPECT_EQ(properties.getLibraryPath(),
              std::wstring() + kSep + L"native" + kSep + native(L"native/win") + kSep + native(L"native/win/x86"));
}

TEST_F(ScanTest, LibrarySiblingsFollowListingOrderAndFilesAreSkipped) {
    dir.mkdir(L"native/win/x86");
    dir.mkdir(L"native/win/x64");
    dir.mkdir(L"native/linux");
    dir.write(L"native/win/x86/a.dll", "");
    dir.write(L"native/readme.txt", "");

    std::wstring expected = std::wstring() + kSep + L"native";
    std::function<void(const std::wstring&)> walk = [&](const std::wstring& folder) {
        for (const std::wstring& name : listed(folder)) {
            const std::wstring path = folder + platform::kDirSeparator + name;
            if (!fs::is_directory(fs::path(path))) continue;
            expected += kSep + path;
            walk(path);
        }
    };
    walk(L"native");

    properties.addDirectoriesToLibraryPath(L"native", true);
    EXPECT_EQ(properties.getLibraryPath(), expected);
    EXPECT_EQ(entries(properties.getLibraryPath()).size(), 5u);

    Properties flat;
    flat.addDirectoriesToLibraryPath(L"native", false);
    EXPECT_EQ(flat.getLibraryPath(), std::wstring() + kSep + L"native");
}

TEST(PathOptions, ClassPathAndLibraryPathOptionsAreKnownByTheirExactBeginning) {
    const struct {
        const wchar_t* option;
        bool classPath;
        bool libraryPath;
    } cases[] = {
        {L"-Djava.class.path=lib/a.jar", true, false},
        {L"-Djava.class.pathX=1", true, false},
        {L"-Djava.class.path", true, false},
        {L"-Djava.Class.Path=x", false, false},
        {L"-Djava.class.pat", false, false},
        {L" -Djava.class.path=x", false, false},
        {L"-Djava.library.path", false, true},
        {L"-Djava.library.paths=x", false, true},
        {L"-Djava.library.path=native", false, true},
        {L"-Djava.Library.path=x", false, false},
        {L"-Djava.library.pat", false, false},
        {L"-cp", false, false},
        {L"", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Properties::isClassPathOption(c.option), c.classPath) << c.option;
        EXPECT_EQ(Properties::isLibraryPathOption(c.option), c.libraryPath) << c.option;
    }
}

// Links back to an ancestor: without a guard the walk would never end, and two
// such links would make it grow exponentially until paths become too long.
class LinkCycleTest : public ScanTest {
protected:
    // top/t.jar, top/a/a.jar, top/a/b/b.jar, with top/a/up -> top and
    // top/a/b/back -> top/a. False when the system does not let us make links.
    bool makeCycle() {
        dir.write(L"top/t.jar", "");
        dir.write(L"top/a/a.jar", "");
        dir.write(L"top/a/b/b.jar", "");
        std::error_code failed;
        fs::create_directory_symlink(fs::path(dir.file(L"top")), fs::path(dir.file(L"top/a/up")), failed);
        if (failed) return false;
        fs::create_directory_symlink(fs::path(dir.file(L"top/a")), fs::path(dir.file(L"top/a/b/back")), failed);
        if (failed) return false;
        // The links must be seen as folders that lead back, or the test shows nothing.
        return fs::is_directory(fs::path(dir.file(L"top/a/up/a")));
    }
};

TEST_F(LinkCycleTest, JarScanVisitsEachFolderOnce) {
    if (!makeCycle()) GTEST_SKIP() << "directory links cannot be made here";
    properties.addJarsToClasspath(L"top", true);
    const std::vector<std::wstring> found = entries(properties.getJarsInClasspath());
    EXPECT_EQ(std::multiset<std::wstring>(found.begin(), found.end()),
              (std::multiset<std::wstring>{native(L"top/t.jar"), native(L"top/a/a.jar"), native(L"top/a/b/b.jar")}));
    EXPECT_TRUE(sink.texts.empty());
}

TEST_F(LinkCycleTest, LibraryScanNamesEachLinkOnceAndDoesNotEnterIt) {
    if (!makeCycle()) GTEST_SKIP() << "directory links cannot be made here";
    properties.addDirectoriesToLibraryPath(L"top", true);
    const std::vector<std::wstring> found = entries(properties.getLibraryPath());
    EXPECT_EQ(std::multiset<std::wstring>(found.begin(), found.end()),
              (std::multiset<std::wstring>{L"top", native(L"top/a"), native(L"top/a/b"), native(L"top/a/up"),
                                           native(L"top/a/b/back")}));
}

TEST_F(LinkCycleTest, ALinkToAFolderOutsideTheWalkIsFollowed) {
    dir.write(L"shared/s.jar", "");
    dir.write(L"top/t.jar", "");
    std::error_code failed;
    fs::create_directory_symlink(fs::path(dir.file(L"shared")), fs::path(dir.file(L"top/link")), failed);
    if (failed || !fs::is_directory(fs::path(dir.file(L"top/link"))))
        GTEST_SKIP() << "directory links cannot be made here";
    properties.addJarsToClasspath(L"top", true);
    const std::vector<std::wstring> found = entries(properties.getJarsInClasspath());
    EXPECT_EQ(std::set<std::wstring>(found.begin(), found.end()),
              (std::set<std::wstring>{native(L"top/t.jar"), native(L"top/link/s.jar")}));
    EXPECT_EQ(found.size(), 2u);
}


// A chain of folders, each holding its jar, the next folder and two links to
// that next folder: every folder has three names in its parent. A walk that
// only stops at links back to an ancestor takes three to the power of the
// depth steps; one that enters each folder once takes one step per folder.
constexpr int kChainDepth = 20;

// The jars of one scan of the chain: each folder's jar exactly once, under
// whichever of its names the walk reached first.
void expectEachLevelOnce(const std::wstring& jars) {
    const std::vector<std::wstring> found = entries(jars);
    std::set<std::wstring> names;
    for (const std::wstring& path : found) names.insert(path.substr(path.rfind(platform::kDirSeparator) + 1));
    std::set<std::wstring> expected;
    for (int level = 0; level <= kChainDepth; ++level) expected.insert(L"level-" + std::to_wstring(level) + L".jar");
    EXPECT_EQ(names, expected);
    EXPECT_EQ(found.size(), expected.size());
}

// The library path names each folder's three names once each and enters each
// folder once.
void expectEachFolderEnteredOnce(const std::wstring& libraries) {
    EXPECT_EQ(entries(libraries).size(), 1u + 3u * kChainDepth);
}

TEST_F(LinkCycleTest, TwoLinksPerLevelAreWalkedInLinearTime) {
    std::wstring level = L"chain";
    for (int i = 0; i <= kChainDepth; ++i) {
        dir.write(level + L"/level-" + std::to_wstring(i) + L".jar", "");
        if (i < kChainDepth) {
            dir.mkdir(level + L"/next");
            for (const wchar_t* link : {L"/x", L"/y"}) {
                std::error_code failed;
                fs::create_directory_symlink(fs::path(dir.file(level + L"/next")), fs::path(dir.file(level + link)),
                                             failed);
                if (failed) GTEST_SKIP() << "directory links cannot be made here";
                // Wine makes a link that it does not then show as a folder.
                if (!fs::is_directory(fs::path(dir.file(level + link)), failed))
                    GTEST_SKIP() << "a directory link made here is no folder";
            }
        }
        level += L"/next";
    }
    test::HangGuard guard("a scan of a chain with two links per level", 10);
    properties.addJarsToClasspath(L"chain", true);
    expectEachLevelOnce(properties.getJarsInClasspath());
    properties.addDirectoriesToLibraryPath(L"chain", true);
    expectEachFolderEnteredOnce(properties.getLibraryPath());
    EXPECT_TRUE(sink.texts.empty());
}

// The same cycle made outside this program: under Wine the Win32 calls cannot
// make links, so an end-to-end test makes Unix links (which Wine shows as
// folders) and runs this test with TOVIK_TEST_LINK_TREE naming the folder that
// holds top/.
TEST(LinkCycle, APreparedTreeWithLinksBackIsWalkedOnce) {
    std::wstring folder;
    if (!platform::getEnvironment(L"TOVIK_TEST_LINK_TREE", folder)) GTEST_SKIP() << "TOVIK_TEST_LINK_TREE is not set";
    const std::wstring top = folder + platform::kDirSeparator + L"top";
    ASSERT_TRUE(fs::is_directory(fs::path(top + native(L"/a/up/a")))) << "the links are not seen as folders";
    test::RecordingErrorSink sink;
    Properties jars;
    jars.addJarsToClasspath(top, true);
    const std::vector<std::wstring> found = entries(jars.getJarsInClasspath());
    EXPECT_EQ(std::multiset<std::wstring>(found.begin(), found.end()),
              (std::multiset<std::wstring>{top + native(L"/t.jar"), top + native(L"/a/a.jar"),
                                           top + native(L"/a/b/b.jar")}));
    Properties libraries;
    libraries.addDirectoriesToLibraryPath(top, true);
    const std::vector<std::wstring> named = entries(libraries.getLibraryPath());
    EXPECT_EQ(std::multiset<std::wstring>(named.begin(), named.end()),
              (std::multiset<std::wstring>{top, top + native(L"/a"), top + native(L"/a/b"), top + native(L"/a/up"),
                                           top + native(L"/a/b/back")}));
    EXPECT_TRUE(sink.texts.empty());
}

// The chain made outside this program (see above), in TOVIK_TEST_LINK_CHAIN.
TEST(LinkCycle, APreparedChainWithTwoLinksPerLevelIsWalkedInLinearTime) {
    std::wstring chain;
    if (!platform::getEnvironment(L"TOVIK_TEST_LINK_CHAIN", chain)) GTEST_SKIP() << "TOVIK_TEST_LINK_CHAIN is not set";
    ASSERT_TRUE(fs::is_directory(fs::path(chain + native(L"/x/y/next")))) << "the links are not seen as folders";
    test::RecordingErrorSink sink;
    test::HangGuard guard("a scan of a prepared chain with two links per level", 30);
    Properties jars;
    jars.addJarsToClasspath(chain, true);
    expectEachLevelOnce(jars.getJarsInClasspath());
    Properties libraries;
    libraries.addDirectoriesToLibraryPath(chain, true);
    expectEachFolderEnteredOnce(libraries.getLibraryPath());
    EXPECT_TRUE(sink.texts.empty());
}

}  // namespace
}  // namespace tovik
