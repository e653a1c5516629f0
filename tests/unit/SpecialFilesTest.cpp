// Configuration and metadata are read only from regular files, and only up to
// a limit: a pipe, a device or a huge file named where the launcher reads must
// neither hold it up nor fill its memory.
#include <filesystem>
#include <string>

#include "config/Properties.h"
#include "config/PropertiesFile.h"
#include "jvm/JavaHomeFolder.h"
#include "jvm/JVMCandidate.h"
#include "jvm/JvmVersion.h"
#include "launch/DebugLog.h"
#include "platform/Files.h"
#include "platform/Libraries.h"
#include "platform/Process.h"
#include "TestSupport.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace tovik {
namespace {

namespace fs = std::filesystem;
using platform::FileRead;

// Each case pairs a limit with the outcome and bytes it must give. A limit equal to the size (10
// of 10) still reads. A limit one below (9), or 0 for a non-empty file, refuses the whole file
// rather than giving a part. The empty file reads even at limit 0.
TEST(RegularFiles, ReadWholeUpToTheLimitAndRefusedBeyondIt) {
    test::TempDir dir;
    dir.write(L"ten", "0123456789");
    dir.write(L"empty", "");
    // A folder is not a regular file, so it must come back as NotOpened even though the path
    // exists.
    dir.mkdir(L"folder");
    const struct {
        const wchar_t* name;
        std::uint64_t limit;
        FileRead outcome;
        std::string bytes;
    } cases[] = {
        {L"ten", 10, FileRead::Read, "0123456789"},
        {L"ten", 1000, FileRead::Read, "0123456789"},
        {L"ten", 9, FileRead::TooLarge, ""},
        {L"ten", 0, FileRead::TooLarge, ""},
        {L"empty", 0, FileRead::Read, ""},
        {L"missing", 10, FileRead::NotOpened, ""},
        {L"folder", 10, FileRead::NotOpened, ""},
    };
    // The name and limit are streamed after each check so a failing case can be told apart.
    for (const auto& c : cases) {
        // Filled in advance so each case also shows that the output is replaced, and emptied on
        // any refusal, rather than appended to.
        std::string bytes = "left over";
        EXPECT_EQ(platform::readRegularFile(dir.file(c.name), c.limit, bytes), c.outcome) << c.name << " " << c.limit;
        EXPECT_EQ(bytes, c.bytes) << c.name << " " << c.limit;
    }
}

// Where the launcher reads and writes, with a special file in place of a
// regular one: nothing waits, nothing is read, the debug log is skipped.
void expectNeitherReadNorWritten(const std::wstring& path, const std::string& what) {
    // Declared first so that it spans every call below, including the ones whose results are not
    // checked.
    test::HangGuard guard(what.c_str(), 10);
    std::string bytes;
    // The 1 MB limit is far above anything a test file holds, so a refusal here can only come from
    // the kind of file, not from its size.
    EXPECT_EQ(platform::readRegularFile(path, 1 << 20, bytes), FileRead::NotOpened) << what;
    EXPECT_TRUE(bytes.empty()) << what;
    EXPECT_FALSE(platform::readFileBytes(path, bytes)) << what;
    EXPECT_FALSE(platform::appendToFile(path, "log line\n")) << what;
    // No result to check: the call only has to return without waiting or writing.
    writeDebugLine(path, L"The chosen JVM: skipped");
    EXPECT_EQ(platform::libraryMachine(path), L"") << what;
    std::wstring reason;
    // The reason text is filled by the call but not compared; only the null library counts.
    EXPECT_EQ(platform::Library::load(path, reason), nullptr) << what;
}

#ifndef _WIN32

// Covers a FIFO, a link to /dev/zero (endless bytes) and a link to the FIFO, so the check must
// look at what a link points to, not only at the link.
TEST(SpecialFiles, PipesAndDevicesAreNeitherWaitedForNorRead) {
    test::TempDir dir;
    // If the FIFO cannot be made the test stops here, since every later check would be about a
    // missing file.
    ASSERT_EQ(mkfifo(fs::path(dir.file(L"pipe")).c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", fs::path(dir.file(L"zero")));
    fs::create_symlink(fs::path(dir.file(L"pipe")), fs::path(dir.file(L"link-to-pipe")));
    for (const wchar_t* name : {L"pipe", L"zero", L"link-to-pipe"}) {
        expectNeitherReadNorWritten(dir.file(name), fs::path(name).string());
        // Run after the append attempt, so a special file replaced by a regular one would fail
        // here.
        EXPECT_FALSE(fs::is_regular_file(fs::path(dir.file(name)))) << "the special file stays as it was";
    }
    // The devices by their own paths as well as through links.
    for (const char* device : {"/dev/zero", "/dev/null", "/dev/urandom"})
        expectNeitherReadNorWritten(fs::path(device).wstring(), device);
}

#else

// A named pipe whose server never writes: a read from it would wait for ever.
class PipeServer {
public:
    // A blocking byte pipe allowing up to 4 instances, with 4096-byte buffers. The server side is
    // never connected to or written, so any read by a client would block.
    explicit PipeServer(const std::wstring& name)
        : m_handle(CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 4, 4096, 4096, 0,
                                    nullptr)) {}
    // Closes only a handle that was actually made.
    ~PipeServer() {
        if (m_handle != INVALID_HANDLE_VALUE) CloseHandle(m_handle);
    }
    bool created() const { return m_handle != INVALID_HANDLE_VALUE; }

private:
    HANDLE m_handle;
};

// The process id in the pipe name keeps two test runs on one machine from asking for the same
// pipe.
TEST(SpecialFiles, PipesAndDevicesAreNeitherWaitedForNorRead) {
    const std::wstring pipe = L"\\\\.\\pipe\\tovik-test-" + std::to_wstring(platform::processId());
    PipeServer server(pipe);
    ASSERT_TRUE(server.created());
    expectNeitherReadNorWritten(pipe, "a named pipe");
    expectNeitherReadNorWritten(L"NUL", "the NUL device");
}

#endif

// The executable named demo.exe in the temporary folder makes demo.lap beside it the configuration
// file that loadConfigurationFile looks for.
class SpecialLapFile : public ::testing::Test {
protected:
    SpecialLapFile() { properties.setFullPathAndNameOfExe(dir.file(L"demo.exe")); }

    // Runs one configuration load and returns the text it reported. The factory lambda hands out
    // the local candidate, which lives until the load has returned.
    std::wstring load() {
        JVMCandidate jvm;
        return test::reportedText(
            [&] { PropertiesFile(properties, [&](Properties&) { return &jvm; }).loadConfigurationFile(); });
    }

    test::TempDir dir;
    Properties properties;
};

TEST_F(SpecialLapFile, ALapFileLargerThan64MegabytesIsRefusedWithItsPathAndTheLimit) {
    // Pinned here so the size in the expected message below is known: 64 × 1024 × 1024 = 67108864.
    EXPECT_EQ(PropertiesFile::kMaxFileBytes, 67108864u);
    // A sparse file: its size is all that is looked at.
    dir.write(L"demo.lap", "tovik.main.class=demo.Main\n");
    // One byte past the limit, 67108865 bytes, without writing them.
    fs::resize_file(fs::path(dir.file(L"demo.lap")), PropertiesFile::kMaxFileBytes + 1);
    test::HangGuard guard("a .lap file of 64 MB and a byte", 10);
    EXPECT_EQ(load(), L"Error in Java launcher. Configuration file larger than 64 MB (67108864 bytes): " +
                          dir.file(L"demo.lap"));
}

#ifndef _WIN32
// A FIFO, and then a link to /dev/zero, in the configuration file's place. Both must fail with the
// same open error as a missing file, without waiting or reading.
TEST_F(SpecialLapFile, ALapFileThatIsAPipeOrADeviceCannotBeOpened) {
    ASSERT_EQ(mkfifo(fs::path(dir.file(L"demo.lap")).c_str(), 0600), 0);
    {
        test::HangGuard guard("a .lap file that is a pipe", 10);
        EXPECT_EQ(load(), L"Error in Java launcher. Could not open file " + dir.file(L"demo.lap"));
    }
    // The FIFO must go first because create_symlink fails on a name that already exists.
    fs::remove(fs::path(dir.file(L"demo.lap")));
    fs::create_symlink("/dev/zero", fs::path(dir.file(L"demo.lap")));
    test::HangGuard guard("a .lap file that is a link to /dev/zero", 10);
    EXPECT_EQ(load(), L"Error in Java launcher. Could not open file " + dir.file(L"demo.lap"));
}

// Four homes whose release file is a FIFO, a link to /dev/zero, a sparse file one byte over 1 MB,
// and a small regular file. Only the last home may be described as a JVM.
TEST(SpecialReleaseFile, AHomeWhoseReleaseFileIsAPipeOrTooLargeIsLeftOut) {
    test::TempDir dir;
    dir.mkdir(L"pipe-home");
    ASSERT_EQ(mkfifo(fs::path(dir.file(L"pipe-home/release")).c_str(), 0600), 0);
    dir.mkdir(L"zero-home");
    fs::create_symlink("/dev/zero", fs::path(dir.file(L"zero-home/release")));
    // write makes the home folder itself, so no mkdir is needed here.
    dir.write(L"large-home/release", "JAVA_VERSION=\"17\"\n");
    // (1 << 20) + 1 = 1048577 bytes, the smallest size past the 1 MB limit the reason text names.
    fs::resize_file(fs::path(dir.file(L"large-home/release")), (1 << 20) + 1);
    dir.write(L"small-home/release", "JAVA_VERSION=\"17\"\n");
    const struct {
        const wchar_t* home;
        const wchar_t* whyNot;
    } cases[] = {
        {L"pipe-home", L"no release file"},
        {L"zero-home", L"no release file"},
        {L"large-home", L"a release file larger than 1 MB"},
        {L"small-home", L""},
    };
    test::HangGuard guard("release files that are pipes and devices", 10);
    for (const auto& c : cases) {
        JVMCandidate candidate;
        std::wstring whyNot;
        // An empty expected reason marks the one home that must be accepted, so describe's result
        // is compared with that.
        EXPECT_EQ(JavaHomeFolder::describe(dir.file(c.home), candidate, whyNot), *c.whyNot == L'\0') << c.home;
        EXPECT_EQ(whyNot, c.whyNot) << c.home;
        // The version the startup cache keys on reads the same file the same
        // way: without a usable one it is the candidate's own.
        JVMCandidate registered;
        // The candidate's own version, 11.0.2, which the release file's 17 replaces only when that
        // file is usable.
        registered.setVersion(L"11.0.2");
        const JvmVersion version = JvmVersion::of(registered, dir.file(c.home));
        EXPECT_EQ(version.feature(), *c.whyNot == L'\0' ? 17 : 11) << c.home;
        // The release text stays empty for exactly the homes that were left out.
        EXPECT_EQ(version.release().empty(), *c.whyNot != L'\0') << c.home;
    }
}
#endif

}  // namespace
}  // namespace tovik
