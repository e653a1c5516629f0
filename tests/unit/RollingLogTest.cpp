// The rolling writer against files held in memory: where it cuts, what a roll
// does to the old files, and what it does when a rename fails or the disk is
// full.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "service/RollingLog.h"

namespace tovik {
namespace {

// The in-memory disk that the test and MemoryFiles share: heldOpen makes renames and removals of a
// path fail as a locked file would, freeBytes caps what writes can add, and notices gathers what
// the log reports through its callback.
struct Disk {
    std::map<std::wstring, std::string> files;
    std::set<std::wstring> heldOpen;  // cannot be renamed or deleted
    std::size_t freeBytes = SIZE_MAX;
    std::vector<std::wstring> notices;
};

// A LogFiles over Disk; m_current is the open path, empty while none is open, and write and rename
// use it to check that the log writes only to an open file and never renames the one it holds.
class MemoryFiles : public LogFiles {
public:
    explicit MemoryFiles(Disk& disk) : m_disk(disk) {}
    // Opening never fails; operator[] creates a missing file empty, and the existing size is
    // reported so the log can go on from it, as the start-up roll tests need.
    bool open(const std::wstring& path, std::uint64_t& size) override {
        m_current = path;
        size = m_disk.files[path].size();
        return true;
    }
    bool write(const char* bytes, std::size_t count) override {
        EXPECT_FALSE(m_current.empty()) << "a write to no open file";
        // A write longer than the free space stores what fits and reports failure: with 5 bytes
        // free, "12345678\n" keeps "12345", leaves 0 free and returns false.
        const std::size_t fits = count < m_disk.freeBytes ? count : m_disk.freeBytes;
        m_disk.files[m_current].append(bytes, fits);
        m_disk.freeBytes -= fits;
        return fits == count;
    }
    void close() override { m_current.clear(); }
    bool exists(const std::wstring& path) override { return m_disk.files.count(path) != 0; }
    bool rename(const std::wstring& from, const std::wstring& to) override {
        EXPECT_NE(from, m_current) << "an open file renamed";
        // A rename fails when either name is held or the source is missing; otherwise it replaces
        // any file already at the target.
        if (m_disk.heldOpen.count(from) || m_disk.heldOpen.count(to) || !m_disk.files.count(from)) return false;
        m_disk.files[to] = std::move(m_disk.files[from]);
        m_disk.files.erase(from);
        return true;
    }
    bool remove(const std::wstring& path) override {
        // Only a held file refuses removal; removing a missing one succeeds.
        if (m_disk.heldOpen.count(path)) return false;
        m_disk.files.erase(path);
        return true;
    }

private:
    Disk& m_disk;
    std::wstring m_current;
};

const std::wstring kLog = L"logs/Svc.out.log";

// The log owns its MemoryFiles, but both they and the notice callback refer to disk, so disk must
// outlive the log.
std::unique_ptr<RollingLog> openLog(Disk& disk, std::uint64_t maxBytes, unsigned keep) {
    auto log = std::make_unique<RollingLog>(kLog, maxBytes, keep, std::make_unique<MemoryFiles>(disk),
                                            [&disk](const std::wstring& text) { disk.notices.push_back(text); });
    EXPECT_TRUE(log->open());
    return log;
}

void write(RollingLog& log, const std::string& text) { log.write(text.data(), text.size()); }

// The files from the oldest kept to the current one.
std::vector<std::string> filesInOrder(const Disk& disk, unsigned keep) {
    std::vector<std::string> result;
    // Counts down from the highest number so the result runs oldest first; numbers with no file
    // are skipped.
    for (unsigned number = keep; number >= 1; --number) {
        auto it = disk.files.find(RollingLog::rolledName(kLog, number));
        if (it != disk.files.end()) result.push_back(it->second);
    }
    auto current = disk.files.find(kLog);
    if (current != disk.files.end()) result.push_back(current->second);
    return result;
}

// The number goes before the last extension; a name with no dot, or one that is all extension like
// ".log", gets the number appended.
TEST(RollingLogTest, RolledNamesPutTheNumberBeforeTheExtension) {
    const struct {
        std::wstring path;
        unsigned number;
        std::wstring expected;
    } cases[] = {
        {L"C:\\logs\\Svc.out.log", 1, L"C:\\logs\\Svc.out.1.log"},
        {L"C:\\logs\\Svc.err.log", 12, L"C:\\logs\\Svc.err.12.log"},
        {L"/var/log/plain", 3, L"/var/log/plain.3"},
        {L".log", 2, L".log.2"},
    };
    for (const auto& c : cases) EXPECT_EQ(RollingLog::rolledName(c.path, c.number), c.expected) << c.path;
}

// Each case writes its chunks and then finds exactly these files, oldest
// first.
TEST(RollingLogTest, RollsAtTheFirstLineBreakOnceTheSizeIsReached) {
    // longLine is exactly the size plus the overrun, so the file it starts reaches its cap just
    // before the line break, which then opens the next file.
    const std::string longLine(RollingLog::kOverrunBytes + 10, 'x');
    const std::string cut(RollingLog::kOverrunBytes + 10, 'x');  // size 10 + overrun
    // Worked case "the size reached inside a line": with size 4, "ab\nc" reaches 4 bytes mid-line,
    // so the roll waits for the break after "cdef" and the first file is "ab\ncdef\n", 8 bytes.
    const struct {
        const char* name;
        std::uint64_t maxBytes;
        unsigned keep;
        std::vector<std::string> chunks;
        std::vector<std::string> expected;
    } cases[] = {
        {"under the size", 10, 3, {"ab\n", "cd\n"}, {"ab\ncd\n"}},
        {"a line break exactly at the size", 6, 3, {"ab\ncd\n", "ef\n"}, {"ab\ncd\n", "ef\n"}},
        {"a line break one past the size", 5, 3, {"ab\ncd\n", "ef\n"}, {"ab\ncd\n", "ef\n"}},
        {"the size reached inside a line", 4, 3, {"ab\ncdef\ngh\n"}, {"ab\ncdef\n", "gh\n"}},
        {"the break in a later chunk", 4, 3, {"ab\ncd", "ef", "g\nh\n"}, {"ab\ncdefg\n", "h\n"}},
        {"one byte at a time", 3, 5, {"a", "b", "\n", "c", "d", "\n", "e"}, {"ab\n", "cd\n", "e"}},
        {"keeps only the newest", 2, 2, {"1\n2\n3\n4\n5\n"}, {"4\n", "5\n", ""}},
        {"keeps none", 2, 0, {"1\n2\n3\n"}, {}},
        {"never rolls with size 0", 0, 3, {"1\n2\n3\n"}, {"1\n2\n3\n"}},
        {"a line run on past the overrun is cut", 10, 3, {"123456789\n" + longLine + "\nz\n"},
         {"123456789\n", std::string(10, 'x') + std::string(RollingLog::kOverrunBytes, 'x'), "\nz\n"}},
        {"a line that ends just at the overrun stays whole", 10, 3,
         {std::string(10 + RollingLog::kOverrunBytes - 1, 'y') + "\nq"},
         {std::string(10 + RollingLog::kOverrunBytes - 1, 'y') + "\n", "q"}},
    };
    for (const auto& c : cases) {
        Disk disk;
        auto log = openLog(disk, c.maxBytes, c.keep);
        for (const std::string& chunk : c.chunks) write(*log, chunk);
        log->close();
        // Asking for keep + 1 numbers lets a file beyond the limit appear in files and spoil the
        // comparison; the later check looks for it directly as well.
        std::vector<std::string> files = filesInOrder(disk, c.keep + 1);
        // keep 0: the current file after the last roll may be empty or hold
        // the end.
        if (c.keep == 0) {
            // With keep 0 each roll discards the file, so only the current one is left, emptied by
            // the roll after "3\n".
            EXPECT_EQ(disk.files.size(), 1u) << c.name;
            EXPECT_EQ(files.back(), "") << c.name;
            continue;
        }
        EXPECT_EQ(files, c.expected) << c.name;
        EXPECT_EQ(disk.files.count(RollingLog::rolledName(kLog, c.keep + 1)), 0u) << c.name;
        // Rolls that succeed report nothing.
        EXPECT_TRUE(disk.notices.empty()) << c.name;
    }
}

TEST(RollingLogTest, NoFileExceedsTheSizeByMoreThanTheOverrunAndNothingIsLost) {
    // Lines of many lengths, some far longer than the overrun, in chunks that
    // end anywhere.
    std::string all;
    // Line lengths cycle through 0 to 49,999 bytes, and every ninth line (i % 9 == 0) gets 150,000
    // more, so cuts are forced as well as rolls at breaks.
    for (int i = 0; i < 400; ++i) all += std::string(static_cast<std::size_t>((i * 7919) % 50000 + (i % 9 == 0 ? 150000 : 0)), 'a' + i % 26) + "\n";
    const std::uint64_t maxBytes = 30000;
    Disk disk;
    // keep 999 is large enough that no file is discarded, which the joined comparison depends on.
    auto log = openLog(disk, maxBytes, 999);
    // Chunk sizes follow step = step * 3 % 100003 + 1, starting 1, 4, 13, 40, so chunks end at
    // unrelated places in lines; the last one is clipped to what remains.
    for (std::size_t at = 0, step = 1; at < all.size(); at += step, step = step * 3 % 100003 + 1)
        log->write(all.data() + at, std::min(step, all.size() - at));
    log->close();
    std::string joined;
    const std::vector<std::string> files = filesInOrder(disk, 999);
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string& file = files[i];
        EXPECT_LE(file.size(), maxBytes + RollingLog::kOverrunBytes) << i;
        if (i + 1 < files.size()) {
            // A file ends at a line break, or is one cut at the overrun.
            EXPECT_TRUE(file.back() == '\n' || file.size() == maxBytes + RollingLog::kOverrunBytes) << i;
            // Every file but the last reached the size before it was rolled.
            EXPECT_GE(file.size(), maxBytes) << i;
        }
        joined += file;
    }
    // The files joined oldest first equal the input: no byte lost, repeated or reordered across
    // rolls.
    EXPECT_EQ(joined, all);
    // Guards that the run really rolled many times.
    EXPECT_GT(files.size(), 100u);
}

TEST(RollingLogTest, AFileLargerThanTheSizeAtTheStartIsRolledFirst) {
    Disk disk;
    // 24 bytes, over the size of 10, so it is rolled, the older .1 moving on to .2, before "new\n"
    // lands in a fresh file.
    disk.files[kLog] = "old run\nlonger than ten\n";
    disk.files[RollingLog::rolledName(kLog, 1)] = "older\n";
    auto log = openLog(disk, 10, 5);
    write(*log, "new\n");
    log->close();
    EXPECT_EQ(filesInOrder(disk, 5), (std::vector<std::string>{"older\n", "old run\nlonger than ten\n", "new\n"}));
}

TEST(RollingLogTest, AFileOfExactlyTheSizeIsWrittenOnUntilTheNextLineBreak) {
    Disk disk;
    // Exactly 10 bytes with no trailing break: the size is reached, so the next break, the one
    // after "ab", ends the file.
    disk.files[kLog] = "0123456789";
    auto log = openLog(disk, 10, 5);
    write(*log, "ab\ncd\n");
    log->close();
    EXPECT_EQ(filesInOrder(disk, 5), (std::vector<std::string>{"0123456789ab\n", "cd\n"}));
}

TEST(RollingLogTest, ARollThatFailsIsTriedAgainAtTheNextLineAndToldOnce) {
    Disk disk;
    // With size 4, "one\n" and "two\n" each fill a file and roll at their break.
    auto log = openLog(disk, 4, 3);
    write(*log, "one\n");  // rolled: one → .1
    write(*log, "two\n");  // rolled: one → .2, two → .1
    // From here each roll fails on the current file's rename; the log keeps appending to that file
    // rather than losing lines.
    disk.heldOpen.insert(kLog);  // an editor holds the current file
    write(*log, "three\n");
    write(*log, "four\n");
    write(*log, "five\n");
    // Three failed tries give a single notice.
    EXPECT_EQ(disk.notices.size(), 1u);
    EXPECT_NE(disk.notices.empty() ? std::wstring() : disk.notices[0], L"");
    // Nothing lost, the old files not moved on by the failed tries.
    EXPECT_EQ(filesInOrder(disk, 3), (std::vector<std::string>{"one\n", "two\n", "three\nfour\nfive\n"}));
    disk.heldOpen.clear();
    write(*log, "six\n");
    log->close();
    // Once released, the roll at "six\n" succeeds and moves the grown file to .1, leaving an empty
    // current file.
    EXPECT_EQ(filesInOrder(disk, 3), (std::vector<std::string>{"one\n", "two\n", "three\nfour\nfive\nsix\n", ""}));
    // The next failure is told again.
    disk.heldOpen.insert(RollingLog::rolledName(kLog, 3));
    auto again = openLog(disk, 4, 3);
    write(*again, "seven\n");
    write(*again, "eight\n");
    again->close();
    EXPECT_EQ(disk.notices.size(), 2u);
}

TEST(RollingLogTest, AnOldFileHeldOpenStopsTheShiftWithoutLosingTheCurrentOne) {
    Disk disk;
    disk.files[RollingLog::rolledName(kLog, 1)] = "a\n";
    disk.files[RollingLog::rolledName(kLog, 2)] = "b\n";
    disk.heldOpen.insert(RollingLog::rolledName(kLog, 2));
    auto log = openLog(disk, 2, 5);
    write(*log, "c\nd\n");
    log->close();
    // The shift is stopped by the held .2, so nothing moves: .1 and .2 keep their text, and "c"
    // and "d" both stay in the current file although each break past the size asked for a roll.
    EXPECT_EQ(disk.files[RollingLog::rolledName(kLog, 1)], "a\n");
    EXPECT_EQ(disk.files[RollingLog::rolledName(kLog, 2)], "b\n");
    EXPECT_EQ(disk.files[kLog], "c\nd\n");
    EXPECT_EQ(disk.notices.size(), 1u);
}

TEST(RollingLogTest, AFullDiskLosesWhatDoesNotFitOnceToldAndGoesOnWhenThereIsRoomAgain) {
    Disk disk;
    // Size 0 never rolls, so only the free space matters here.
    auto log = openLog(disk, 0, 3);
    disk.freeBytes = 5;
    // Only "12345" fits, and "more\n" then finds no room at all; both losses together give one
    // notice.
    write(*log, "12345678\n");
    write(*log, "more\n");
    EXPECT_EQ(disk.notices.size(), 1u);
    disk.freeBytes = SIZE_MAX;
    write(*log, "back\n");
    log->close();
    // Writing resumes once there is room, without a second notice.
    EXPECT_EQ(disk.files[kLog], "12345back\n");
    EXPECT_EQ(disk.notices.size(), 1u);
}

}  // namespace
}  // namespace tovik
