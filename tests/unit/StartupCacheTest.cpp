// The startup cache's decisions against real folders and files: the mechanism
// per JVM version, what keeps it off, the key and its file names, the
// files a run uses, writes, publishes, refuses and removes.
#include "cache/CachePublishing.h"
#include "cache/JvmOutputHook.h"
#include "cache/StartupCache.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/TextReaders.h"
#include "config/Properties.h"
#include "FileTimes.h"
#include "jvm/JVMCandidate.h"
#include "jvm/JvmVersion.h"
#include "platform/DecimalText.h"
#include "platform/Files.h"
#include "platform/JvmOutput.h"
#include "platform/Process.h"
#include "TestSupport.h"
#include "ZipBuilder.h"

namespace tovik {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::wstring>;

// Header values put at the head of test files so they pass as a dynamic archive, an AOT cache or
// an AOT configuration. The cache's checks tell these kinds apart.
constexpr std::uint32_t kDynamicMagic = 0xF00BABA8;
constexpr std::uint32_t kAotMagic = 0xF00BABA2;
constexpr std::uint32_t kConfigurationMagic = 0xCAFEA07C;

// A file as the JVM writes one: its header's magic number, then its body.
std::string archiveBytes(std::uint32_t magic, std::size_t size, char fill = 'x') {
    std::string bytes;
    test::put32(bytes, magic);
    bytes.resize(size, fill);
    return bytes;
}

// A folder that is missing or cannot be listed gives an empty list, because the error code is
// taken and not checked. The names are sorted so tests can compare them by index.
std::vector<std::wstring> namesIn(const std::wstring& folder) {
    std::vector<std::wstring> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(fs::path(folder), error)) names.push_back(entry.path().filename().wstring());
    std::sort(names.begin(), names.end());
    return names;
}

// Gives the text after the prefix, or an empty string when the option does not start with it.
std::wstring valueOf(const std::wstring& option, const std::wstring& prefix) {
    return startsWith(option, prefix) ? option.substr(prefix.size()) : std::wstring();
}

std::wstring nameOf(const std::wstring& path) { return fs::path(path).filename().wstring(); }

// A path as the key's text holds it: in lower case where file names ignore case.
std::wstring inKey(const std::wstring& path) { return test::storedJvmPath(path); }

// An application with a jar, a JVM library file and a cache folder, all in a
// temporary folder. The JVM is never loaded: the cache only looks at files.
class StartupCacheTest : public ::testing::Test {
protected:
    // A version 17 JVM, so by the mechanism table the cache uses the dynamic archive. The class
    // path entry is absolute, so the working folder does not affect the key until a test makes it
    // relative.
    StartupCacheTest() {
        dir.write(L"app/lib/app.jar", "jar one");
        dir.write(L"jvm/lib/server/libjvm", "a JVM library");
        request.folder = dir.file(L"cache");
        request.executable = dir.file(L"app/Demo.exe");
        request.jvmLibrary = dir.file(L"jvm/lib/server/libjvm");
        request.version = L"17.0.15";
        request.featureVersion = 17;
        request.release = "JAVA_VERSION=\"17.0.15\"\n";
        request.mainClass = L"demo.Main";
        request.workingDirectory = dir.file(L"app");
        request.options = {L"-Djava.class.path=" + dir.file(L"app/lib/app.jar"), L"-Xmx512m"};
    }

    // Fails the test, with the reason, when no key can be made. Otherwise it returns the key's
    // text, and tests compare two such texts to see whether the key changed.
    std::wstring keyHex(const StartupCacheRequest& r, CacheMechanism mechanism = CacheMechanism::DynamicArchive) {
        std::wstring text, whyNot;
        EXPECT_TRUE(startupCacheKeyText(r, mechanism, text, whyNot)) << whyNot;
        return text;
    }

    // Runs one launch's part up to the JVM's end. `dump` writes what the JVM
    // would write at its end (nothing when empty).
    void run(StartupCache& cache, const std::string& dump = "") {
        // The steps follow the order a launch takes: prepare, the JVM's output, jvmCreated, then
        // jvmEnded.
        cache.prepare(request);
        if (!cache.writtenFile().empty() && !dump.empty()) {
            // Truncating replaces the empty marker that prepare left under the written name.
            std::ofstream out(fs::path(cache.writtenFile()), std::ios::binary | std::ios::trunc);
            out << dump;
        }
        cache.jvmCreated();
        cache.jvmEnded();
    }

    // The application's one complete cache in the folder.
    std::wstring onlyCache() {
        // Counts only names starting with "Demo-" and ending in .jsa or .aot, so temporary,
        // .failed and other applications' files are not counted. Anything other than exactly one
        // is a failure, and no match gives an empty path.
        std::vector<std::wstring> caches;
        for (const std::wstring& name : namesIn(request.folder))
            if (startsWith(name, L"Demo-") && (endsWith(name, L".jsa") || endsWith(name, L".aot"))) caches.push_back(name);
        EXPECT_EQ(caches.size(), 1u) << ::testing::PrintToString(namesIn(request.folder));
        return caches.empty() ? std::wstring() : request.folder + platform::kDirSeparator + caches[0];
    }

    test::TempDir dir;
    StartupCacheRequest request;
};

// Below feature 13 there is no mechanism, and from 13 to 24 it is the dynamic archive. From 25 it
// is the AOT cache, but only when the JVM's output passes. Otherwise 25 falls back to the dynamic
// archive, while 11 stays at none either way.
TEST(StartupCacheMechanism, FollowsTheJvmVersionAndWhetherItsOutputPasses) {
    struct Case { int feature; bool passes; CacheMechanism expected; } cases[] = {
        {0, true, CacheMechanism::None},      {8, true, CacheMechanism::None},
        {12, true, CacheMechanism::None},     {13, true, CacheMechanism::DynamicArchive},
        {17, true, CacheMechanism::DynamicArchive}, {19, true, CacheMechanism::DynamicArchive},
        {24, true, CacheMechanism::DynamicArchive}, {25, true, CacheMechanism::AotCache},
        {26, true, CacheMechanism::AotCache}, {25, false, CacheMechanism::DynamicArchive},
        {17, false, CacheMechanism::DynamicArchive}, {11, false, CacheMechanism::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cacheMechanismFor(c.feature, c.passes), c.expected) << c.feature << " " << c.passes;
}

// A leading "1." takes the second number (1.8.0_301 gives 8). Otherwise the leading digits up to
// the first non-digit count (21.0.1+12-LTS gives 21). Text that does not start with a digit, or is
// empty, gives 0.
TEST(StartupCacheVersion, FeatureVersionOfVersionTexts) {
    struct Case { std::wstring text; int feature; } cases[] = {
        {L"1.8.0_301", 8}, {L"1.7.0", 7}, {L"17.0.15", 17}, {L"25", 25}, {L"25-ea", 25}, {L"25+36", 25},
        {L"21.0.1+12-LTS", 21}, {L"13", 13}, {L"1", 1}, {L"", 0}, {L"jdk-17", 0}, {L"x1.8", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(JvmVersion::featureOf(c.text), c.feature) << c.text;
}

TEST(StartupCacheVersion, TheReleaseFileWinsOverTheCandidatesVersion) {
    test::TempDir dir;
    dir.write(L"home/release", "IMPLEMENTOR=\"x\"\nJAVA_VERSION=\"25.0.3\"\n");
    dir.mkdir(L"bare");
    JVMCandidate candidate;
    candidate.setVersion(L"17.0.2");  // what the registry said
    const JvmVersion fromRelease = JvmVersion::of(candidate, dir.file(L"home"));
    EXPECT_EQ(fromRelease.text(), L"25.0.3");
    EXPECT_EQ(fromRelease.feature(), 25);
    EXPECT_EQ(fromRelease.release(), "IMPLEMENTOR=\"x\"\nJAVA_VERSION=\"25.0.3\"\n");
    // A home with no release file and an empty home path both fall back to the candidate's
    // version, with no release text.
    for (const std::wstring& home : {dir.file(L"bare"), std::wstring()}) {
        const JvmVersion fromCandidate = JvmVersion::of(candidate, home);
        EXPECT_EQ(fromCandidate.text(), L"17.0.2");
        EXPECT_EQ(fromCandidate.feature(), 17);
        EXPECT_EQ(fromCandidate.release(), "");
    }
}

TEST(StartupCacheOptions, OptionsThatKeepTheCacheOff) {
    const std::wstring off[] = {
        L"-Xshare:off", L"-Xshare:auto", L"-Xshare:on", L"-XX:SharedArchiveFile=a.jsa", L"-XX:ArchiveClassesAtExit=a.jsa",
        L"-XX:+AutoCreateSharedArchive", L"-XX:SharedClassListFile=x", L"-XX:DumpLoadedClassList=x",
        L"-XX:AOTCache=a.aot", L"-XX:AOTMode=off", L"-XX:AOTCacheOutput=a.aot", L"-XX:AOTConfiguration=a",
        L"-XX:+AOTClassLinking", L"-XX:-AOTClassLinking", L"-Xbootclasspath/a:x.jar", L"-javaagent:a.jar",
        L"-agentlib:jdwp=transport=dt_socket", L"-agentpath:/x.so", L"--patch-module=java.base=x",
        L"--module-path=mods", L"-Djdk.module.path=mods", L"-XX:VMOptionsFile=opts",
    };
    // Each option sits between two harmless ones, so the search has to go past the first entry and
    // return the one that keeps the cache off.
    for (const std::wstring& option : off)
        EXPECT_EQ(optionKeepingCacheOff({L"-Xmx1g", option, L"-Dx=y"}), option) << option;
    // Look-alikes that must not match, such as -Dshare=off and an -Xlog:cds that does not turn
    // anything off.
    const std::wstring on[] = {L"-Xmx1g", L"-Dshare=off", L"-XX:+UseZGC", L"--add-opens=java.base/java.lang=ALL-UNNAMED",
                               L"-Xlog:cds", L"-XX:+UseSerialGC", L"-Djava.class.path=a.jar", L"-ea"};
    for (const std::wstring& option : on) EXPECT_EQ(optionKeepingCacheOff({option}), L"") << option;
}

// Spaces and tabs separate options, and both double and single quotes are removed while keeping
// the spaces inside them. An empty string gives no options, while a pair of quotes gives one empty
// option.
TEST(StartupCacheOptions, ToolOptionsAreSplitAsTheJvmSplitsThem) {
    EXPECT_EQ(splitToolOptions(L"  -Xshare:off\t-Dx=\"a b\" -Dy='c d'  "),
              (Strings{L"-Xshare:off", L"-Dx=a b", L"-Dy=c d"}));
    EXPECT_EQ(splitToolOptions(L""), Strings{});
    EXPECT_EQ(splitToolOptions(L"\"\""), Strings{L""});
}

// ".exe" is dropped in any case (report.EXE gives report), but other extensions stay (caf_.bin).
// Characters other than letters, digits and dots become underscores, and names are cut to 40
// characters. ".exe" alone stays whole, and an empty path gives "app".
TEST(StartupCacheNames, ApplicationNames) {
    struct Case { std::wstring executable; std::wstring name; } cases[] = {
        {test::native(L"/apps/Report/Report.exe"), L"Report"},
        {test::native(L"/apps/Report/report.EXE"), L"report"},
        {test::native(L"/apps/tool/tool"), L"tool"},
        {test::native(L"/apps/x/my app (2).exe"), L"my_app__2_"},
        {test::native(L"/apps/x/caf\u00e9.bin"), L"caf_.bin"},
        {test::native(L"/apps/x/") + std::wstring(60, L'a'), std::wstring(40, L'a')},
        {test::native(L"/apps/x/.exe"), L".exe"},
        {L"", L"app"},
    };
    for (const Case& c : cases) EXPECT_EQ(cacheApplicationName(c.executable), c.name) << c.executable;
}

// Cache names hold the group, a 16-digit lower-case key and the size, as group-key-size.jsa or
// .aot. Temporary and configuration names end in .pid.tmp and .pid.aotconf, and a failure mark in
// .failed.
TEST(StartupCacheNames, FileNamesOfAGroup) {
    const std::wstring group = L"demo-0123abcd";
    const std::wstring key = L"0123456789abcdef";
    CacheFileName parsed;
    ASSERT_TRUE(parseCacheFileName(group, group + L"-" + key + L"-114688.jsa", parsed));
    EXPECT_EQ(parsed.kind, CacheFileName::Kind::Cache);
    EXPECT_EQ(parsed.key, key);
    EXPECT_EQ(parsed.size, 114688u);
    EXPECT_EQ(parsed.extension, L"jsa");
    ASSERT_TRUE(parseCacheFileName(group, group + L"-" + key + L"-28717056.aot", parsed));
    EXPECT_EQ(parsed.kind, CacheFileName::Kind::Cache);
    EXPECT_EQ(parsed.extension, L"aot");
    ASSERT_TRUE(parseCacheFileName(group, group + L"-" + key + L".4242.tmp", parsed));
    EXPECT_EQ(parsed.kind, CacheFileName::Kind::Temporary);
    EXPECT_EQ(parsed.pid, 4242u);
    ASSERT_TRUE(parseCacheFileName(group, group + L"-" + key + L".17.aotconf", parsed));
    EXPECT_EQ(parsed.kind, CacheFileName::Kind::Configuration);
    EXPECT_EQ(parsed.pid, 17u);
    ASSERT_TRUE(parseCacheFileName(group, group + L"-" + key + L".failed", parsed));
    EXPECT_EQ(parsed.kind, CacheFileName::Kind::Failed);

    // Each name differs from a valid one in a single way, and must all be refused so a folder
    // shared with other groups or files is never misread.
    const std::wstring foreign[] = {
        L"other-0123abcd-" + key + L"-1.jsa",          // another application
        group + L"-" + key + L"-1.txt",                // another kind
        group + L"-" + key + L"-.jsa",                 // no size
        group + L"-" + key + L"-12x.jsa",              // not a number
        group + L"-" + key + L"-99999999999999999999.jsa",  // beyond 64 bits
        group + L"-0123456789ABCDEF-1.jsa",            // not the launcher's hex
        group + L"-0123456789abcde-1.jsa",             // a short key
        group + L"-" + key,                            // nothing after the key
        group + L"-" + key + L".x.tmp",                // no process id
        group + L"-" + key + L".1.lock",
        group + L"-" + key + L"-1.jsa.tmp",
        group + L"-" + key + L"-1.jsax",
        group + L"x-" + key + L"-1.jsa",
        // A group whose name begins like this one's.
        group + L"-ffffffff-" + key + L"-1.jsa",
    };
    // `parsed` is reused from the valid names above; only the false result is checked.
    for (const std::wstring& name : foreign) EXPECT_FALSE(parseCacheFileName(group, name, parsed)) << name;
}

TEST_F(StartupCacheTest, TheKeyChangesWithWhatMakesAnArchiveValid) {
    const std::wstring base = keyHex(request);
    // Works on a copy, so each change is measured against the unchanged request's key.
    auto changed = [&](auto change) {
        StartupCacheRequest other = request;
        change(other);
        return keyHex(other) != base;
    };
    EXPECT_TRUE(changed([](StartupCacheRequest& r) { r.executable += L"x"; }));
    EXPECT_TRUE(changed([&](StartupCacheRequest& r) {
        dir.write(L"jvm2/libjvm", "a JVM library");
        r.jvmLibrary = dir.file(L"jvm2/libjvm");
    }));
    EXPECT_TRUE(changed([](StartupCacheRequest& r) { r.version = L"17.0.16"; }));
    EXPECT_TRUE(changed([](StartupCacheRequest& r) { r.release += "BUILD=2\n"; }));
    EXPECT_TRUE(changed([](StartupCacheRequest& r) { r.mainClass = L"demo.Other"; }));
    EXPECT_TRUE(changed([](StartupCacheRequest& r) { r.toolOptions = L"-XX:+UseZGC"; }));
    EXPECT_TRUE(changed([](StartupCacheRequest& r) { r.options.push_back(L"-XX:+UseZGC"); }));
    EXPECT_TRUE(changed([](StartupCacheRequest& r) { r.options.push_back(L"--add-opens=java.base/java.lang=ALL-UNNAMED"); }));
    EXPECT_TRUE(changed([](StartupCacheRequest& r) { r.options.push_back(L"-Djdk.module.addmods=java.sql"); }));
    EXPECT_TRUE(changed([](StartupCacheRequest& r) { r.options.push_back(L"-Djava.system.class.loader=x.Loader"); }));
    // A heap too large for compressed pointers.
    EXPECT_TRUE(changed([](StartupCacheRequest& r) { r.options.push_back(L"-Xmx32g"); }));
    // The heap limit counts whichever option names it, -XX:MaxHeapSize included.
    EXPECT_TRUE(changed([](StartupCacheRequest& r) { r.options.push_back(L"-XX:MaxHeapSize=40g"); }));
    EXPECT_TRUE(changed([](StartupCacheRequest& r) { r.options.push_back(L"-Xmx33521665k"); }));
    EXPECT_TRUE(changed([](StartupCacheRequest& r) { r.options.push_back(L"-Xmx32737m"); }));
    // Another class path, or the same relative one seen from elsewhere.
    EXPECT_TRUE(changed([&](StartupCacheRequest& r) {
        r.options[0] = L"-Djava.class.path=" + dir.file(L"app/lib/app.jar") + platform::kPathListSeparator + L"b.jar";
    }));
    // Relative to the working folder app, lib/app.jar names the same jar as the absolute entry, so
    // the key is unchanged. From the jvm folder it names another path.
    StartupCacheRequest relative = request;
    relative.options[0] = L"-Djava.class.path=" + test::native(L"lib/app.jar");
    EXPECT_EQ(keyHex(relative), base) << "a relative entry is taken in the working folder";
    relative.workingDirectory = dir.file(L"jvm");
    EXPECT_NE(keyHex(relative), base);

    // What does not change what is archived.
    EXPECT_FALSE(changed([](StartupCacheRequest& r) { r.options.push_back(L"-Dprocess.id=4711"); }));
    EXPECT_FALSE(changed([](StartupCacheRequest& r) { r.options.push_back(L"-Dsun.java.command=demo.Main a b"); }));
    // Replaces -Xmx512m with 31 GB, which is still under the limit, so the key stays the same.
    EXPECT_FALSE(changed([](StartupCacheRequest& r) { r.options[1] = L"-Xmx31g"; }));
    EXPECT_FALSE(changed([](StartupCacheRequest& r) { r.options.push_back(L"-Xmx32736m"); }));
    EXPECT_FALSE(changed([](StartupCacheRequest& r) { r.options.push_back(L"-Xmx33521664k"); }));
    EXPECT_FALSE(changed([](StartupCacheRequest& r) { r.options.push_back(L"-Xms64m"); }));
    EXPECT_FALSE(changed([](StartupCacheRequest& r) { r.options.push_back(L"-Xss4m"); }));
    EXPECT_FALSE(changed([](StartupCacheRequest& r) { r.options.push_back(L"-Xlog:gc"); }));
    EXPECT_FALSE(changed([](StartupCacheRequest& r) { r.options.push_back(L"-ea"); }));
    // With only absolute class path entries, the working folder is not part of the key.
    EXPECT_FALSE(changed([](StartupCacheRequest& r) { r.workingDirectory = L"elsewhere"; }));
}

TEST_F(StartupCacheTest, TheKeyChangesWhenAJarOrTheJvmChangesOnDisk) {
    const std::wstring jar = dir.file(L"app/lib/app.jar");
    const std::wstring before = keyHex(request);
    EXPECT_EQ(keyHex(request), before);
    // Rebuilt with the same size and within the same second: what the JVM's
    // own check of dynamic archives misses, and the AOT cache does not check.
    dir.write(L"reference", "");
    test::setModifiedAfter(dir.file(L"reference"), jar, std::chrono::nanoseconds(0));
    dir.write(L"app/lib/app.jar", "jar two");
    test::setModifiedAfter(jar, dir.file(L"reference"), std::chrono::milliseconds(300));
    const std::wstring rebuilt = keyHex(request);
    EXPECT_NE(rebuilt, before);
    // A longer jar changes its size as well.
    dir.write(L"app/lib/app.jar", "jar three, longer");
    test::setModifiedAfter(jar, dir.file(L"reference"), std::chrono::milliseconds(300));
    EXPECT_NE(keyHex(request), rebuilt);
    const std::wstring jarChanged = keyHex(request);
    dir.write(L"jvm/lib/server/libjvm", "a JVM library, updated");
    EXPECT_NE(keyHex(request), jarChanged);
    // The JDK's own archive, made again beside an unchanged library.
    const std::wstring libraryChanged = keyHex(request);
    // A classes.jsa appearing in the library's folder changes the key even though libjvm itself is
    // untouched.
    dir.write(L"jvm/lib/server/classes.jsa", "the JDK's archive");
    EXPECT_NE(keyHex(request), libraryChanged);
    const std::wstring jvmChanged = keyHex(request);
    std::error_code ignored;
    // A jar that is gone also gives a key of its own.
    fs::remove(fs::path(jar), ignored);
    EXPECT_NE(keyHex(request), jvmChanged);
}

TEST_F(StartupCacheTest, JarsThatAJarsClassPathNamesArePartOfTheKey) {
    test::ZipBuilder zip;
    // Entries are taken relative to the jar's folder, and %20 becomes a space. The http entry has
    // no place in the key.
    zip.add("META-INF/MANIFEST.MF",
            "Manifest-Version: 1.0\r\nClass-Path: dep.jar sub%20dir/more.jar http://example.com/x.jar\r\n\r\n");
    dir.write(L"app/lib/app.jar", zip.finish());
    dir.write(L"app/lib/dep.jar", "dep one");
    dir.write(L"app/lib/sub dir/more.jar", "more one");
    std::wstring text, whyNot;
    ASSERT_TRUE(startupCacheKeyText(request, CacheMechanism::AotCache, text, whyNot));
    // 7 and 8 are the byte lengths of "dep one" and "more one", recorded with each jar's path.
    EXPECT_NE(text.find(L"class-path " + inKey(dir.file(L"app/lib/dep.jar")) + L" file 7 "), std::wstring::npos) << text;
    EXPECT_NE(text.find(L"class-path " + inKey(dir.file(L"app/lib/sub dir/more.jar")) + L" file 8 "), std::wstring::npos)
        << text;
    EXPECT_EQ(text.find(L"example"), std::wstring::npos) << text;
    const std::wstring before = keyHex(request, CacheMechanism::AotCache);
    dir.write(L"app/lib/sub dir/more.jar", "more two, longer");
    EXPECT_NE(keyHex(request, CacheMechanism::AotCache), before);
}

// An empty folder on the class path still allows a key and is recorded as a folder. A folder with
// files in it, named in whyNot, allows none.
TEST_F(StartupCacheTest, AClassPathFolderWithFilesInItHasNoCache) {
    dir.mkdir(L"app/empty");
    dir.write(L"app/classes/demo/Main.class", "class");
    std::wstring text, whyNot;
    request.options[0] = L"-Djava.class.path=" + dir.file(L"app/lib/app.jar") + platform::kPathListSeparator + L"empty";
    EXPECT_TRUE(startupCacheKeyText(request, CacheMechanism::DynamicArchive, text, whyNot)) << whyNot;
    EXPECT_NE(text.find(L"class-path " + inKey(dir.file(L"app/empty")) + L" folder"), std::wstring::npos) << text;
    request.options[0] += platform::kPathListSeparator + std::wstring(L"classes");
    EXPECT_FALSE(startupCacheKeyText(request, CacheMechanism::DynamicArchive, text, whyNot));
    EXPECT_NE(whyNot.find(dir.file(L"app/classes")), std::wstring::npos) << whyNot;
    // No class path at all is the working folder.
    request.options = {};
    request.workingDirectory = dir.file(L"app/classes");
    EXPECT_FALSE(startupCacheKeyText(request, CacheMechanism::DynamicArchive, text, whyNot));

    // With no key, prepare picks no mechanism, adds no options and does not even create the cache
    // folder.
    StartupCache cache;
    cache.prepare(request);
    EXPECT_EQ(cache.mechanism(), CacheMechanism::None);
    EXPECT_TRUE(cache.leadingOptions().empty());
    EXPECT_NE(cache.description().find(L"folder"), std::wstring::npos) << cache.description();
    EXPECT_FALSE(fs::exists(fs::path(request.folder)));
}

TEST_F(StartupCacheTest, FirstRunWritesUnderATemporaryNameAndPublishesTheCompleteFile) {
    StartupCache first;
    first.prepare(request);
    ASSERT_EQ(first.mechanism(), CacheMechanism::DynamicArchive);
    ASSERT_EQ(first.leadingOptions().size(), 2u);
    // Two options: one that turns the cds log off, then the file the JVM is to write at its end.
    EXPECT_EQ(first.leadingOptions()[0], L"-Xlog:cds*=off");
    const std::wstring written = valueOf(first.leadingOptions()[1], L"-XX:ArchiveClassesAtExit=");
    ASSERT_FALSE(written.empty()) << first.leadingOptions()[1];
    EXPECT_EQ(written, first.writtenFile());
    EXPECT_TRUE(first.waitsForEnd());
    EXPECT_FALSE(first.filtersJvmOutput());
    // Made empty at once: the folder can be written, and other launches see
    // that this process makes the cache.
    EXPECT_EQ(fs::file_size(fs::path(written)), 0u);
    const std::wstring name = nameOf(written);
    const std::wstring group = L"Demo-";
    ASSERT_TRUE(startsWith(name, group)) << name;
    EXPECT_TRUE(endsWith(name, L"." + platform::decimalText(platform::processId()) + L".tmp")) << name;
    EXPECT_NE(first.description().find(L"it did not exist"), std::wstring::npos) << first.description();
    EXPECT_NE(first.description().find(L"-XX:ArchiveClassesAtExit"), std::wstring::npos) << first.description();

    // The JVM writes its archive at its end, header last.
    { std::ofstream(fs::path(written), std::ios::binary) << archiveBytes(kDynamicMagic, 65536); }
    first.jvmCreated();
    first.jvmEnded();
    // Publishing moves the file, so the temporary name is gone.
    EXPECT_FALSE(fs::exists(fs::path(written)));
    const std::wstring published = onlyCache();
    // The name up to its first dot is the group and key. The size comes from the file's own
    // length, 65536 here, giving Demo-...-65536.jsa.
    EXPECT_EQ(nameOf(published), name.substr(0, name.find(L'.')) + L"-65536.jsa");
    EXPECT_EQ(namesIn(request.folder).size(), 1u);

    // A second launch with the same key finds the published file and passes it to the JVM instead
    // of writing one.
    StartupCache second;
    second.prepare(request);
    EXPECT_EQ(second.leadingOptions(), (Strings{L"-Xlog:cds*=off", L"-XX:SharedArchiveFile=" + published}));
    EXPECT_EQ(second.usedFile(), published);
    EXPECT_FALSE(second.waitsForEnd());
    EXPECT_NE(second.description().find(L"file " + published + L", it existed: used"), std::wstring::npos)
        << second.description();
}

TEST_F(StartupCacheTest, NothingIsHandedOverThatIsNotTheCompleteFile) {
    struct Case {
        const char* name;
        std::function<void(const std::wstring& file)> damage;
    } cases[] = {
        {"truncated", [](const std::wstring& f) { fs::resize_file(fs::path(f), 40000); }},
        {"empty", [](const std::wstring& f) { fs::resize_file(fs::path(f), 0); }},
        {"junk of the same size", [](const std::wstring& f) {
             std::ofstream(fs::path(f), std::ios::binary | std::ios::trunc) << std::string(65536, '\x5a');
         }},
        {"an AOT cache under an archive's name", [](const std::wstring& f) {
             std::ofstream(fs::path(f), std::ios::binary | std::ios::trunc) << archiveBytes(kAotMagic, 65536);
         }},
        {"grown", [](const std::wstring& f) { std::ofstream(fs::path(f), std::ios::binary | std::ios::app) << "more"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty cache folder and its own first run.
        fs::remove_all(fs::path(request.folder));
        StartupCache first;
        run(first, archiveBytes(kDynamicMagic, 65536));
        const std::wstring published = onlyCache();
        // The damage below writes to the published file, so owner write is added first.
        fs::permissions(fs::path(published), fs::perms::owner_write, fs::perm_options::add);
        // Each damage leaves a file whose length, header or kind no longer matches its name: 40000
        // bytes where 65536 are named, no magic, the AOT magic under .jsa, or four bytes too many.
        c.damage(published);

        StartupCache next;
        next.prepare(request);
        // Not handed over, removed, and this run writes a new one.
        EXPECT_TRUE(startsWith(next.leadingOptions().at(1), L"-XX:ArchiveClassesAtExit=")) << next.leadingOptions()[1];
        EXPECT_FALSE(fs::exists(fs::path(published)));
        next.jvmCreated();
        next.jvmEnded();
    }
}

TEST_F(StartupCacheTest, AChangedJarGetsANewFileAndTheOldOneGoesWhenTheNewOneIsComplete) {
    // Another application's complete file in the same folder, which must be left alone.
    dir.write(L"cache/Other-01234567-0123456789abcdef-65536.jsa", archiveBytes(kDynamicMagic, 65536));
    StartupCache first;
    run(first, archiveBytes(kDynamicMagic, 65536));
    const std::wstring old = onlyCache();
    // Of this application, but made for the jar as it was.
    dir.write(L"app/lib/app.jar", "jar two, rebuilt");
    StartupCache second;
    second.prepare(request);
    EXPECT_TRUE(startsWith(second.leadingOptions().at(1), L"-XX:ArchiveClassesAtExit="));
    // The old file is still there while the new one is only being written.
    EXPECT_TRUE(fs::exists(fs::path(old))) << "kept until the new one is complete";
    { std::ofstream(fs::path(second.writtenFile()), std::ios::binary) << archiveBytes(kDynamicMagic, 70000); }
    second.jvmCreated();
    second.jvmEnded();
    EXPECT_FALSE(fs::exists(fs::path(old)));
    const std::vector<std::wstring> names = namesIn(request.folder);
    ASSERT_EQ(names.size(), 2u) << ::testing::PrintToString(names);
    // After "Demo-" (5 characters) come the group's 8 characters, a dash, then at 14 the
    // 16-character key of the new run, followed by its size 70000. The sorted list puts Demo-
    // before Other-.
    EXPECT_EQ(names[0], L"Demo-" + nameOf(old).substr(5, 8) + L"-" + nameOf(second.writtenFile()).substr(14, 16) + L"-70000.jsa");
    // Another application's file stays.
    EXPECT_EQ(names[1], L"Other-01234567-0123456789abcdef-65536.jsa");
}

// The first run's marker is moved aside while the second prepares, so the second does not see it
// and writes its own temporary file. Both then publish, and the one that publishes last, b with
// 66000 bytes, is the only cache left.
TEST_F(StartupCacheTest, TwoFirstRunsAtOnceLeaveOneCache) {
    StartupCache a;
    a.prepare(request);
    // The second launch looked before the first one's marker was there.
    const std::wstring marker = a.writtenFile();
    fs::rename(fs::path(marker), fs::path(dir.file(L"aside")));
    StartupCache b;
    b.prepare(request);
    ASSERT_FALSE(b.writtenFile().empty()) << b.description();
    fs::rename(fs::path(dir.file(L"aside")), fs::path(marker));
    { std::ofstream(fs::path(a.writtenFile()), std::ios::binary) << archiveBytes(kDynamicMagic, 65536); }
    a.jvmCreated();
    a.jvmEnded();
    { std::ofstream(fs::path(b.writtenFile()), std::ios::binary) << archiveBytes(kDynamicMagic, 66000); }
    b.jvmCreated();
    b.jvmEnded();
    EXPECT_TRUE(endsWith(onlyCache(), L"-66000.jsa"));
    EXPECT_EQ(namesIn(request.folder).size(), 1u);
}

TEST_F(StartupCacheTest, ALaunchThatSeesAnotherOneMakingTheCacheAddsNothing) {
    // A running process other than this one: the system's first process.
    if (!platform::processRunning(1)) GTEST_SKIP() << "no process 1 to stand for the other launch";
    StartupCache first;
    first.prepare(request);
    const std::wstring marker = first.writtenFile();
    // Searching back from five characters before the end skips the final ".tmp" and finds the dot
    // before the process id. So "...key.1234.tmp" becomes "...key.1.tmp".
    const std::wstring running = marker.substr(0, marker.rfind(L'.', marker.size() - 5)) + L".1.tmp";
    fs::rename(fs::path(marker), fs::path(running));
    StartupCache second;
    second.prepare(request);
    // A marker whose process is still running makes this launch add nothing and leave that marker
    // in place.
    EXPECT_EQ(second.mechanism(), CacheMechanism::None);
    EXPECT_TRUE(second.leadingOptions().empty());
    EXPECT_NE(second.description().find(L"process 1 is making"), std::wstring::npos) << second.description();
    EXPECT_TRUE(fs::exists(fs::path(running)));
}

TEST_F(StartupCacheTest, WhatAnEndedProcessLeftBehindGoes) {
    StartupCache first;
    first.prepare(request);
    const std::wstring marker = first.writtenFile();
    // The process was killed before its JVM's end; no process has this id.
    const std::wstring stale = marker.substr(0, marker.rfind(L'.', marker.size() - 5)) + L".4000000000.tmp";
    fs::rename(fs::path(marker), fs::path(stale));
    StartupCache next;
    next.prepare(request);
    EXPECT_FALSE(fs::exists(fs::path(stale)));
    EXPECT_TRUE(startsWith(next.leadingOptions().at(1), L"-XX:ArchiveClassesAtExit="));
}

// A created JVM that ended with an empty marker leaves a .failed file, and the next launch for the
// same key adds nothing.
TEST_F(StartupCacheTest, AJvmThatRanButWroteNothingIsNotAskedAgain) {
    StartupCache first;
    run(first);  // ended in order, archive not written
    const std::vector<std::wstring> names = namesIn(request.folder);
    ASSERT_EQ(names.size(), 1u) << ::testing::PrintToString(names);
    EXPECT_TRUE(endsWith(names[0], L".failed"));
    StartupCache second;
    second.prepare(request);
    EXPECT_EQ(second.mechanism(), CacheMechanism::None);
    EXPECT_TRUE(second.leadingOptions().empty());
    EXPECT_NE(second.description().find(L"failed before"), std::wstring::npos) << second.description();

    // A JVM that was never created says nothing about the archive.
    fs::remove_all(fs::path(request.folder));
    StartupCache notCreated;
    notCreated.prepare(request);
    // jvmEnded without jvmCreated removes the marker and leaves no .failed file.
    notCreated.jvmEnded();
    EXPECT_TRUE(namesIn(request.folder).empty());
}

TEST_F(StartupCacheTest, OptionsThatAlreadyChooseKeepTheCacheOffAndTouchNothing) {
    const std::wstring options[] = {L"-Xshare:off", L"-XX:SharedArchiveFile=my.jsa", L"-XX:AOTCache=my.aot"};
    for (const std::wstring& option : options) {
        StartupCache cache;
        StartupCacheRequest r = request;
        r.options.push_back(option);
        cache.prepare(r);
        EXPECT_EQ(cache.mechanism(), CacheMechanism::None) << option;
        EXPECT_TRUE(cache.leadingOptions().empty());
        EXPECT_FALSE(cache.waitsForEnd());
        // The exact description names the option found, and no file or folder is touched.
        EXPECT_EQ(cache.description(), L"none (the JVM options already use " + option + L")");
    }
    StartupCache tool;
    StartupCacheRequest r = request;
    // An option among the tool options keeps the cache off the same way as one in the JVM options.
    r.toolOptions = L"-Dx=1 -Xshare:off";
    tool.prepare(r);
    EXPECT_EQ(tool.description(), L"none (the JVM options already use -Xshare:off)");
    StartupCache agent;
    r = request;
    // A Java agent also keeps the cache off, without making the folder.
    r.javaAgent = true;
    agent.prepare(r);
    EXPECT_TRUE(agent.leadingOptions().empty());
    EXPECT_FALSE(fs::exists(fs::path(request.folder)));
}

TEST_F(StartupCacheTest, OldJvmsAndUnknownVersionsGetNothing) {
    // Features 8, 12 and 0 are all below 13, so none of them gets a mechanism.
    for (const auto& [version, feature] : std::vector<std::pair<std::wstring, int>>{{L"1.8.0_301", 8}, {L"12.0.2", 12}, {L"", 0}}) {
        StartupCache cache;
        request.version = version;
        request.featureVersion = feature;
        cache.prepare(request);
        EXPECT_EQ(cache.mechanism(), CacheMechanism::None) << version;
        EXPECT_TRUE(cache.leadingOptions().empty());
        EXPECT_TRUE(startsWith(cache.description(), L"none (")) << cache.description();
    }
    EXPECT_FALSE(fs::exists(fs::path(request.folder)));
}

TEST_F(StartupCacheTest, AFolderThatCannotBeMadeOrWrittenAddsNothing) {
    // A regular file where a parent folder would be, so the cache folder cannot be created.
    dir.write(L"blocker", "a file where a folder would be");
    request.folder = dir.file(L"blocker/cache");
    StartupCache cache;
    cache.prepare(request);
    EXPECT_EQ(cache.mechanism(), CacheMechanism::None);
    EXPECT_TRUE(cache.leadingOptions().empty());
    EXPECT_FALSE(cache.waitsForEnd());
    EXPECT_NE(cache.description().find(L"cannot be made"), std::wstring::npos) << cache.description();
    // An empty folder setting gives no options either.
    request.folder.clear();
    StartupCache noFolder;
    noFolder.prepare(request);
    EXPECT_TRUE(noFolder.leadingOptions().empty());
}

TEST_F(StartupCacheTest, NestedCacheFoldersAreMade) {
    request.folder = dir.file(L"a/b/c/tovik");
    StartupCache cache;
    cache.prepare(request);
    EXPECT_TRUE(fs::is_directory(fs::path(request.folder)));
    EXPECT_EQ(cache.mechanism(), CacheMechanism::DynamicArchive);
}

TEST_F(StartupCacheTest, Jdk25RecordsWhereItsOutputCanBeFiltered) {
    request.version = L"25.0.3";
    request.featureVersion = 25;
    // An option the cache does not refuse, so the rest of this test runs with the JVM options
    // still allowing a cache.
    request.options.push_back(L"-Xlog:gc:file=gc.log");
    StartupCache cache;
    cache.prepare(request);
    // The JVM's output does not pass through on this platform, so 25 falls back to the dynamic
    // archive.
    if (!platform::kJvmOutputPassesThrough) {
        // Windows: the dynamic archive, whose JVM prints no plain lines.
        EXPECT_EQ(cache.mechanism(), CacheMechanism::DynamicArchive);
        EXPECT_FALSE(cache.filtersJvmOutput());
        return;
    }
    ASSERT_EQ(cache.mechanism(), CacheMechanism::AotCache);
    ASSERT_EQ(cache.leadingOptions().size(), 3u);
    EXPECT_EQ(cache.leadingOptions()[0], L"-Xlog:cds*=off,aot*=off");
    EXPECT_EQ(cache.leadingOptions()[1], L"-XX:AOTMode=record");
    EXPECT_EQ(cache.leadingOptions()[2], L"-XX:AOTConfiguration=" + cache.writtenFile());
    EXPECT_TRUE(endsWith(cache.writtenFile(), L".aotconf"));
    EXPECT_TRUE(cache.filtersJvmOutput());
    // A recording the JVM did not finish is not made into a cache, and the
    // key is not tried again.
    cache.jvmCreated();
    cache.jvmEnded();
    const std::vector<std::wstring> names = namesIn(request.folder);
    ASSERT_EQ(names.size(), 1u) << ::testing::PrintToString(names);
    EXPECT_TRUE(endsWith(names[0], L".failed"));

    // A complete AOT cache is used as it is.
    fs::remove_all(fs::path(request.folder));
    StartupCache again;
    again.prepare(request);
    // The name up to its first dot, the group and key, shared by the files this key may have.
    const std::wstring base = nameOf(again.writtenFile()).substr(0, nameOf(again.writtenFile()).find(L'.'));
    // Ended without being created, so no .failed file stays behind to stop the next prepare.
    again.jvmEnded();
    fs::remove_all(fs::path(request.folder));
    dir.write(L"cache/" + base + L"-70000.aot", archiveBytes(kAotMagic, 70000));
    // A .jsa for the same key is also present, but the AOT mechanism hands over only the .aot
    // file.
    dir.write(L"cache/" + base + L"-70000.jsa", archiveBytes(kDynamicMagic, 70000));
    StartupCache use;
    use.prepare(request);
    EXPECT_EQ(use.leadingOptions(),
              (Strings{L"-Xlog:cds*=off,aot*=off", L"-XX:AOTCache=" + dir.file(L"cache/" + base + L"-70000.aot")}));
    // A configuration file is not an AOT cache.
    dir.write(L"cache/" + base + L"-70000.aot", archiveBytes(kConfigurationMagic, 70000));
    StartupCache refused;
    refused.prepare(request);
    EXPECT_EQ(refused.leadingOptions().at(1), L"-XX:AOTMode=record");
}

#ifndef _WIN32
// The hook as the JVM calls it: a format and its arguments.
jni::jint printThroughHook(std::FILE* stream, const char* format, ...) {
    // Turns the variadic call into the va_list the hook takes, and ends the list after the hook
    // returns.
    va_list args;
    va_start(args, format);
    const jni::jint written = jvmOutputHook(stream, format, args);
    va_end(args);
    return written;
}

std::string contentOf(std::FILE* file) {
    // Rewinds first so that each call reads everything written so far from the start.
    std::rewind(file);
    std::string bytes;
    char buffer[256];
    for (std::size_t count; (count = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, count);
    return bytes;
}

TEST_F(StartupCacheTest, TheOutputHookLeavesOutStatusLinesAndGivesBackAHeldLineAtTheEnd) {
    request.version = L"25.0.3";
    request.featureVersion = 25;
    StartupCache cache;
    cache.prepare(request);
    ASSERT_TRUE(cache.filtersJvmOutput());
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(printThroughHook(out, "program line %d\n", 1), 15);
    EXPECT_EQ(printThroughHook(out, " AOTConfiguration recorded: %s\n", "/c/app.aotconf"), 43);
    // A line without its newline is held back, since its end is still unknown.
    EXPECT_EQ(printThroughHook(out, "%s", "Temporary AOT"), 13);
    EXPECT_EQ(contentOf(out), "program line 1\n");  // the status line gone, the half line held
    cache.jvmCreated();
    // The end of the JVM gives back the held half line as it was.
    cache.jvmEnded();
    EXPECT_EQ(contentOf(out), "program line 1\nTemporary AOT");
    std::fclose(out);
}
#endif

TEST(StartupCacheRecord, KeysOfTheCacheAndTheFolderRelativeToTheApplication) {
    Properties p;
    // The application folder is /apps/demo, above bin, so a relative "cache" becomes
    // /apps/demo/cache.
    p.setFullPathAndNameOfExe(test::native(L"/apps/demo/bin/demo.exe"));
    EXPECT_FALSE(p.isStartupCache());
    // The flag reads "Yes" as true and "false" as false, and is off when never set.
    p.setStartupCache(L"Yes");
    EXPECT_TRUE(p.isStartupCache());
    p.setStartupCache(L"false");
    EXPECT_FALSE(p.isStartupCache());
    p.setStartupCacheDir(L"cache");
    EXPECT_EQ(p.getStartupCacheDir(), test::native(L"/apps/demo/cache"));
    p.setStartupCacheDir(test::native(L"/var/cache/demo"));
    EXPECT_EQ(p.getStartupCacheDir(), test::native(L"/var/cache/demo"));
}

TEST(StartupCacheFolder, TheUsersCacheFolder) {
#ifdef _WIN32
    test::ScopedEnvironment local(L"LOCALAPPDATA", L"C:\\Users\\u\\AppData\\Local");
    EXPECT_EQ(platform::defaultStartupCacheFolder(), L"C:\\Users\\u\\AppData\\Local\\Tovik\\cache");
#else
    {
        test::ScopedEnvironment xdg(L"XDG_CACHE_HOME", L"/x/cache/");
        // A trailing slash in XDG_CACHE_HOME is not doubled.
        EXPECT_EQ(platform::defaultStartupCacheFolder(), L"/x/cache/tovik");
    }
    {
        // A relative XDG_CACHE_HOME is ignored, as the XDG rules say.
        test::ScopedEnvironment xdg(L"XDG_CACHE_HOME", L"rel");
        test::ScopedEnvironment home(L"HOME", L"/home/u");
        EXPECT_EQ(platform::defaultStartupCacheFolder(), L"/home/u/.cache/tovik");
    }
    {
        // With neither variable set, there is no default cache folder at all.
        test::ScopedEnvironment xdg(L"XDG_CACHE_HOME", L"");
        test::ScopedEnvironment home(L"HOME", L"");
        EXPECT_EQ(platform::defaultStartupCacheFolder(), L"");
    }
#endif
}

}  // namespace
}  // namespace tovik
