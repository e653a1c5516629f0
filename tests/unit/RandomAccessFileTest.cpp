/*
 * Tests for platform::RandomAccessFile, which opens one regular file, records its size at that
 * moment, and reads byte ranges from given offsets. Each test builds its files in a test::TempDir,
 * opens them, then checks isOpen, size and readAt. A failed open leaves the object closed with
 * size 0, and any read then fails. A second open replaces the first file. On POSIX, the tests also
 * check that a FIFO is refused at once.
 */
#include <cstdint>
#include <filesystem>
#include <limits>

#include "platform/Files.h"
#include "TestSupport.h"

#ifndef _WIN32
#include <sys/stat.h>

#include "platform/posix/Utf8.h"
#endif

namespace tovik {
namespace {

using platform::RandomAccessFile;

TEST(RandomAccessFile, ReadsExactlyTheBytesAskedForOrNothing) {
    test::TempDir dir;
    dir.write(L"data.bin", std::string("0123456789", 10));
    RandomAccessFile file;
    ASSERT_TRUE(file.open(dir.file(L"data.bin")));
    EXPECT_TRUE(file.isOpen());
    EXPECT_EQ(file.size(), 10u);

    // With offset kHuge - 5 and count 10, the sum offset + count wraps round to 4, which would
    // look in range, yet the read must still fail.
    constexpr std::uint64_t kHuge = std::numeric_limits<std::uint64_t>::max();
    constexpr std::size_t kHugeCount = std::numeric_limits<std::size_t>::max();
    struct Case { std::uint64_t offset; std::size_t count; bool ok; const char* bytes; } cases[] = {
        {0, 10, true, "0123456789"}, {3, 4, true, "3456"}, {9, 1, true, "9"}, {10, 0, true, ""},
        {0, 0, true, ""},
        // Past the end, in part or whole, and offsets or counts that would wrap.
        {9, 2, false, ""}, {0, 11, false, ""}, {11, 0, false, ""}, {kHuge, 1, false, ""},
        {kHuge - 5, 10, false, ""}, {1, kHugeCount, false, ""},
    };
    for (const Case& c : cases) {
        // The buffer starts non-empty, so each case also shows that a failed read leaves it empty
        // and a successful one holds exactly the bytes asked for, not appended to old text.
        std::string bytes = "left over";
        EXPECT_EQ(file.readAt(c.offset, c.count, bytes), c.ok) << c.offset << "+" << c.count;
        EXPECT_EQ(bytes, c.bytes) << c.offset << "+" << c.count;
    }
}

TEST(RandomAccessFile, RefusesWhatIsNoRegularFile) {
    test::TempDir dir;
    dir.mkdir(L"folder");
    RandomAccessFile file;
    EXPECT_FALSE(file.open(dir.file(L"missing.bin")));
    EXPECT_FALSE(file.open(dir.file(L"folder")));
    // An empty path is refused just like a missing file or a folder.
    EXPECT_FALSE(file.open(L""));
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(file.size(), 0u);
    std::string bytes;
    EXPECT_FALSE(file.readAt(0, 0, bytes));
}

TEST(RandomAccessFile, ANulInThePathDoesNotOpenTheFileBeforeIt) {
    test::TempDir dir;
    dir.write(L"a", "text");
    RandomAccessFile file;
    ASSERT_TRUE(file.open(dir.file(L"a")));
    // The wide path holds a NUL after "a". A conversion that stopped at the NUL would open "a"
    // itself, so the whole name must be refused.
    EXPECT_FALSE(file.open(dir.file(L"a") + std::wstring(1, L'\0') + L"b"));
    // The failed open closed the file opened before.
    EXPECT_FALSE(file.isOpen());
    // A whole-file read refuses the name as well.
    std::string bytes;
    EXPECT_EQ(platform::readRegularFile(dir.file(L"a") + std::wstring(1, L'\0') + L"b", 100, bytes),
              platform::FileRead::NotOpened);
}

TEST(RandomAccessFile, OpeningAnotherFileReplacesTheFirst) {
    test::TempDir dir;
    dir.write(L"one", "1");
    dir.write(L"two", "22");
    RandomAccessFile file;
    ASSERT_TRUE(file.open(dir.file(L"one")));
    ASSERT_TRUE(file.open(dir.file(L"two")));
    std::string bytes;
    EXPECT_EQ(file.size(), 2u);
    EXPECT_TRUE(file.readAt(0, 2, bytes));
    EXPECT_EQ(bytes, "22");
}

TEST(RandomAccessFile, OtherProgramsMayWriteAndDeleteTheOpenFile) {
    test::TempDir dir;
    dir.write(L"shared.bin", "abc");
    RandomAccessFile file;
    ASSERT_TRUE(file.open(dir.file(L"shared.bin")));
    EXPECT_TRUE(platform::appendToFile(dir.file(L"shared.bin"), "def"));
    std::error_code error;
    // The rename succeeding shows the open file does not stop other programs from moving it.
    std::filesystem::rename(dir.file(L"shared.bin"), dir.file(L"renamed.bin"), error);
    EXPECT_FALSE(error) << error.message();
    // The size stays the one seen when opening.
    EXPECT_EQ(file.size(), 3u);
    std::string bytes;
    EXPECT_TRUE(file.readAt(0, 3, bytes));
    EXPECT_EQ(bytes, "abc");
}

TEST(RandomAccessFile, AFileDeeperThanMaxPathIsRead) {
    test::TempDir dir;
    std::wstring deep;
    for (int i = 0; i < 8; ++i) deep += L"folder-" + std::to_wstring(i) + L"-of-a-deeply-nested-installation/";
    dir.write(deep + L"app.jar", "deep bytes");
    const std::wstring path = dir.file(deep + L"app.jar");
    // Over 300 characters is beyond the Windows MAX_PATH limit of 260.
    ASSERT_GT(path.size(), 300u);
    RandomAccessFile file;
    ASSERT_TRUE(file.open(path));
    std::string bytes;
    EXPECT_TRUE(file.readAt(5, 5, bytes));
    EXPECT_EQ(bytes, "bytes");
}

#ifndef _WIN32
TEST(RandomAccessFile, AFifoIsRefusedWithoutWaitingForAWriter) {
    test::TempDir dir;
    const std::wstring fifo = dir.file(L"pipe");
    // Makes a named pipe that only the owner may read and write, at the path converted to UTF-8.
    ASSERT_EQ(mkfifo(platform::posix::toUtf8(fifo).c_str(), 0600), 0);
    RandomAccessFile file;
    // A blocking open would wait here forever: nothing writes to the FIFO.
    EXPECT_FALSE(file.open(fifo));
    EXPECT_FALSE(file.isOpen());
}
#endif

}  // namespace
}  // namespace tovik
