// The operating-system operations of the startup cache against real files,
// folders and processes: stamps, folders, exclusive creation, renaming over
// a file, removal of read-only files, free space, process ids, and background
// processes that get their arguments, their variable and the null device.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include "FileTimes.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "platform/Text.h"
#include "TestSupport.h"

namespace tovik {
namespace {

namespace fs = std::filesystem;

std::string contentOf(const std::wstring& path) {
    std::ifstream in(fs::path(path), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(CacheFiles, StampsOfFilesFoldersAndMissingPaths) {
    test::TempDir dir;
    dir.write(L"a.bin", "12345");
    dir.write(L"b.bin", "abcde");
    dir.mkdir(L"sub");
    const platform::FileStamp file = platform::fileStamp(dir.file(L"a.bin"));
    EXPECT_TRUE(file.exists);
    EXPECT_FALSE(file.isDirectory);
    EXPECT_EQ(file.size, 5u);
    EXPECT_TRUE(platform::fileStamp(dir.file(L"sub")).isDirectory);
    EXPECT_FALSE(platform::fileStamp(dir.file(L"missing")).exists);
    EXPECT_FALSE(platform::fileStamp(L"").exists);

    // Times apart by a millisecond are told apart; equal ones are equal.
    test::setModifiedAfter(dir.file(L"b.bin"), dir.file(L"a.bin"), std::chrono::nanoseconds(0));
    EXPECT_EQ(platform::fileStamp(dir.file(L"b.bin")).modified, platform::fileStamp(dir.file(L"a.bin")).modified);
    test::setModifiedAfter(dir.file(L"b.bin"), dir.file(L"a.bin"), std::chrono::milliseconds(1));
    EXPECT_EQ(platform::fileStamp(dir.file(L"b.bin")).modified - platform::fileStamp(dir.file(L"a.bin")).modified,
              platform::kDirSeparator == L'\\' ? 10000 : 1000000);
}

TEST(CacheFiles, FoldersAreMadeWithTheFoldersAboveThem) {
    test::TempDir dir;
    EXPECT_TRUE(platform::createFolders(dir.file(L"x/y/z")));
    EXPECT_TRUE(fs::is_directory(fs::path(dir.file(L"x/y/z"))));
    EXPECT_TRUE(platform::createFolders(dir.file(L"x/y/z")));  // already there
    EXPECT_TRUE(platform::createFolders(dir.file(L"x/y2") + platform::kDirSeparator));
    EXPECT_TRUE(fs::is_directory(fs::path(dir.file(L"x/y2"))));
    dir.write(L"file", "");
    EXPECT_FALSE(platform::createFolders(dir.file(L"file")));
    EXPECT_FALSE(platform::createFolders(dir.file(L"file/below")));
    EXPECT_FALSE(platform::createFolders(L""));
}

TEST(CacheFiles, NewFilesAreMadeOnlyWhereNoneIs) {
    test::TempDir dir;
    EXPECT_TRUE(platform::createNewFile(dir.file(L"marker")));
    EXPECT_EQ(fs::file_size(fs::path(dir.file(L"marker"))), 0u);
    EXPECT_FALSE(platform::createNewFile(dir.file(L"marker")));
    EXPECT_FALSE(platform::createNewFile(dir.file(L"no-folder/marker")));
}

TEST(CacheFiles, RenamingReplacesAFileAlsoAReadOnlyOne) {
    test::TempDir dir;
    dir.write(L"new", "new bytes");
    dir.write(L"old", "old");
    // The JVM makes its dynamic archives read-only.
    fs::permissions(fs::path(dir.file(L"old")), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    EXPECT_TRUE(platform::renameFile(dir.file(L"new"), dir.file(L"old")));
    EXPECT_EQ(contentOf(dir.file(L"old")), "new bytes");
    EXPECT_FALSE(fs::exists(fs::path(dir.file(L"new"))));
    EXPECT_FALSE(platform::renameFile(dir.file(L"new"), dir.file(L"old")));
}

TEST(CacheFiles, RemovalOfReadOnlyAndMissingFiles) {
    test::TempDir dir;
    dir.write(L"ro", "x");
    fs::permissions(fs::path(dir.file(L"ro")), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    EXPECT_TRUE(platform::removeFile(dir.file(L"ro")));
    EXPECT_FALSE(fs::exists(fs::path(dir.file(L"ro"))));
    EXPECT_TRUE(platform::removeFile(dir.file(L"ro")));  // gone is gone
}

TEST(CacheFiles, FreeSpaceAndProcesses) {
    test::TempDir dir;
    std::uint64_t bytes = 0;
    EXPECT_TRUE(platform::freeBytes(dir.path(), bytes));
    EXPECT_GT(bytes, 0u);
    EXPECT_TRUE(platform::processRunning(platform::processId()));
    EXPECT_FALSE(platform::processRunning(0));
    EXPECT_FALSE(platform::processRunning(4000000000UL));
}

// The child of the tests below: this test program started again with a filter
// that runs only this. It writes the arguments it was given and the variable's
// name into the file the variable names, and ends with code 7.
TEST(BackgroundProcessProbe, DISABLED_WriteArguments) {
    std::wstring file;
    ASSERT_TRUE(platform::getEnvironment(L"TOVIK_TEST_PROBE", file));
    std::string text;
    for (const std::string& argument : ::testing::internal::GetArgvs()) text += argument + "\n";
    text += "end\n";
    std::ofstream(fs::path(file + L".part"), std::ios::binary) << text;
    fs::rename(fs::path(file + L".part"), fs::path(file));
    std::exit(7);
}

std::vector<std::wstring> probeArguments() {
    return {L"--gtest_also_run_disabled_tests", L"--gtest_filter=BackgroundProcessProbe.DISABLED_WriteArguments",
            L"with space", L"quote\"inside", L"trailing\\", L"back\\\\\"slashes", L"", L"caf\u00e9"};
}

std::string expectedProbeText() {
    std::string text;
    std::string narrow;
    EXPECT_TRUE(platform::toNarrow(platform::executablePath(), narrow));
    text += narrow + "\n";
    for (const std::wstring& argument : probeArguments()) {
        EXPECT_TRUE(platform::toNarrow(argument, narrow));
        text += narrow + "\n";
    }
    return text + "end\n";
}

TEST(BackgroundProcess, RunsWithItsArgumentsAndVariableAndGivesItsExitCode) {
    test::TempDir dir;
    const std::wstring file = dir.file(L"probe.txt");
    const int code = platform::runBackgroundProcess(platform::executablePath(), probeArguments(), L"TOVIK_TEST_PROBE", file);
    EXPECT_EQ(code, 7);
    std::string text = contentOf(file);
    // The program's own name as the system gave it may differ in form.
    const std::string expected = expectedProbeText();
    ASSERT_NE(text.find('\n'), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.find('\n')), expected.substr(expected.find('\n'))) << text;
    EXPECT_EQ(platform::runBackgroundProcess(dir.file(L"no-such-program"), {}, L"TOVIK_TEST_PROBE", file), -1);
}

TEST(BackgroundProcess, StartsWithoutWaiting) {
    test::TempDir dir;
    const std::wstring file = dir.file(L"probe.txt");
    ASSERT_TRUE(platform::startBackgroundProcess(platform::executablePath(), probeArguments(), L"TOVIK_TEST_PROBE", file));
    // The probe renames its whole report into place. A loaded machine may
    // take long to start the child (a new process under Wine, or emulated):
    // the wait ends as soon as it is there, and gives up only after minutes.
    for (int i = 0; i < 6000 && !fs::exists(fs::path(file)); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::string text = contentOf(file);
    const std::string expected = expectedProbeText();
    ASSERT_NE(text.find('\n'), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.find('\n')), expected.substr(expected.find('\n'))) << text;
    EXPECT_FALSE(platform::startBackgroundProcess(dir.file(L"no-such-program"), {}, L"TOVIK_TEST_PROBE", file));
}

#ifndef _WIN32
// The child of the test below: writes whether the file descriptor its last
// argument names is open, and where its standard output goes.
TEST(BackgroundProcessProbe, DISABLED_ReportFiles) {
    std::wstring file;
    ASSERT_TRUE(platform::getEnvironment(L"TOVIK_TEST_PROBE", file));
    const int fd = std::stoi(::testing::internal::GetArgvs().back());
    // Asked before the report's own file takes the lowest free number.
    const bool open = fcntl(fd, F_GETFD) != -1;
    char target[256] = {};
    const ssize_t length = readlink("/proc/self/fd/1", target, sizeof target - 1);
    std::ofstream(fs::path(file + L".part"), std::ios::binary)
        << (open ? "open" : "closed") << "\n" << std::string(target, length > 0 ? length : 0) << "\n";
    fs::rename(fs::path(file + L".part"), fs::path(file));
    std::exit(0);
}

TEST(BackgroundProcess, GetsNoFileOfTheLauncherButTheNullDevice) {
    test::TempDir dir;
    dir.write(L"held", "held open");
    // As the JVM and the program leave them: without close-on-exec.
    const int fd = open(fs::path(dir.file(L"held")).c_str(), O_RDONLY);
    ASSERT_GE(fd, 3);
    const std::wstring file = dir.file(L"probe.txt");
    const int code = platform::runBackgroundProcess(
        platform::executablePath(),
        {L"--gtest_also_run_disabled_tests", L"--gtest_filter=BackgroundProcessProbe.DISABLED_ReportFiles",
         std::to_wstring(fd)},
        L"TOVIK_TEST_PROBE", file);
    close(fd);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(contentOf(file), "closed\n/dev/null\n");
}
#endif

}  // namespace
}  // namespace tovik
