// Heap sizes from shares of physical memory, their limits, the address-space cap
// and the -Xmx / -Xms options.
#include <cstdint>

#include "config/Properties.h"
#include "config/PropertiesFile.h"
#include "jvm/JVMCandidate.h"
#include "platform/Memory.h"
#include "platform/Process.h"
#include "TestSupport.h"

namespace tovik {
namespace {

using Options = std::vector<std::wstring>;

constexpr std::uint64_t kKb = 1024;
constexpr std::int32_t kInt32Max = 2147483647;

// Each case goes through both the max and the init setter on a fresh Properties, as a share of the
// 1,000,000 whole kilobytes. Shares above 100 clamp to the whole total (150 gives 1,000,000).
// Negative or unreadable text gives 0. Only a leading number counts, so "50%" and " 25 " read as
// 50 and 25, and "7,5" stops at the comma: 7 gives 70000. "1e1" reads as 10.
TEST(HeapPercent, AShareOfTotalMemoryInKilobytes) {
    // 1,000,000 KB and a few bytes that do not make a whole kilobyte.
    test::FakeMemory memory(1000000 * kKb + 1000, 400000 * kKb);
    // One text to apply and the kilobytes both getters must then report.
    const struct {
        const wchar_t* value;
        std::int32_t kb;
    } cases[] = {
        {L"50", 500000},   {L"150", 1000000}, {L"100", 1000000}, {L"-5", 0},      {L"abc", 0},
        {L"12.5", 125000}, {L"50%", 500000},  {L" 25 ", 250000}, {L"", 0},        {L"0", 0},
        {L"+10", 100000},  {L"1e1", 100000},  {L"7,5", 70000},   {L"-0.5", 0},    {L".5", 5000},
    };
    for (const auto& c : cases) {
        Properties p;
        p.setMemoryMaxTotalPercent(c.value);
        EXPECT_EQ(p.getMemoryMax(), c.kb) << c.value;
        p.setMemoryInitTotalPercent(c.value);
        EXPECT_EQ(p.getMemoryInit(), c.kb) << c.value;
    }
}

// 999 KB plus 1023 bytes floors to 999 whole kilobytes. Half of 999 is 499.5, so 499 is reported.
// 33.3 percent of 999 is 332.667, giving 332.
TEST(HeapPercent, TheProductIsTruncatedTowardZero) {
    test::FakeMemory memory(999 * kKb + 1023, 0);
    Properties p;
    p.setMemoryMaxTotalPercent(L"50");
    EXPECT_EQ(p.getMemoryMax(), 499);
    p.setMemoryMaxTotalPercent(L"33.3");
    EXPECT_EQ(p.getMemoryMax(), 332);  // 332.667
}

// With 400,000 KB available, 50 percent of available gives 200,000 and 10 percent of total gives
// 100,000. Setting the other key for the same heap replaces the earlier figure: 50 percent of
// total gives 500,000, and 10 percent of available gives 40,000.
TEST(HeapPercent, AvailableAndTotalKeysReadTheirOwnFigure) {
    test::FakeMemory memory(1000000 * kKb, 400000 * kKb);
    Properties p;
    p.setMemoryMaxAvailablePercent(L"50");
    p.setMemoryInitTotalPercent(L"10");
    EXPECT_EQ(p.getMemoryMax(), 200000);
    EXPECT_EQ(p.getMemoryInit(), 100000);
    p.setMemoryMaxTotalPercent(L"50");
    p.setMemoryInitAvailablePercent(L"10");
    EXPECT_EQ(p.getMemoryMax(), 500000);
    EXPECT_EQ(p.getMemoryInit(), 40000);
}

// The share is computed when the setter runs, not when the getter runs.
TEST(HeapPercent, MemoryIsReadWhenTheKeyIsApplied) {
    test::FakeMemory memory(1000000 * kKb, 400000 * kKb);
    Properties p;
    p.setMemoryMaxTotalPercent(L"50");
    // Doubling the total after the max key leaves max at 500,000. The init key, applied
    // afterwards, sees the new 2,000,000 KB and gives 1,000,000.
    memory.memory.totalPhysicalBytes = 2000000 * kKb;
    EXPECT_EQ(p.getMemoryMax(), 500000);
    p.setMemoryInitTotalPercent(L"50");
    EXPECT_EQ(p.getMemoryInit(), 1000000);
}

TEST(HeapPercent, MoreKilobytesThanA32BitFieldHoldsSaturate) {
    const struct {
        std::uint64_t totalKb;
        const wchar_t* percent;
        std::int32_t kb;
    } cases[] = {
        {2147483647ULL, L"100", kInt32Max},         // exactly the largest value
        {2147483648ULL, L"100", kInt32Max},         // 2 TB: one more
        {8ULL << 30, L"100", kInt32Max},            // 8 TB, which would wrap to 0
        {(8ULL << 30) + 400, L"100", kInt32Max},    // would wrap to a small number
        {8ULL << 30, L"12.5", 1073741824},          // a share that fits
    };
    for (const auto& c : cases) {
        // Totals here are in kilobytes and are scaled to bytes for the fake.
        test::FakeMemory memory(c.totalKb * kKb, 0);
        Properties p;
        p.setMemoryMaxTotalPercent(c.percent);
        EXPECT_EQ(p.getMemoryMax(), c.kb) << c.totalKb;
    }
}

// All four limit setters get the same text. A leading sign and blanks are accepted, and reading
// stops at the first non-digit ("12abc" gives 12, "1.9" gives 1). No digits gives 0. Out-of-range
// values saturate at either end of int32.
TEST(HeapLimits, LimitsAreSigned32BitDecimalIntegers) {
    const struct {
        const wchar_t* value;
        std::int32_t limit;
    } cases[] = {
        {L"65536", 65536},           {L" +512", 512},           {L"-3", -3},      {L"12abc", 12},
        {L"abc", 0},                 {L"", 0},                  {L"1.9", 1},      {L"99999999999", kInt32Max},
        {L"-99999999999", INT32_MIN}, {L"2147483648", kInt32Max}, {L"-2147483648", INT32_MIN},
    };
    for (const auto& c : cases) {
        Properties p;
        p.setMemoryMaxUpperLimit(c.value);
        p.setMemoryMaxLowerLimit(c.value);
        p.setMemoryInitUpperLimit(c.value);
        p.setMemoryInitLowerLimit(c.value);
        EXPECT_EQ(p.getMemoryMaxUpperLimit(), c.limit) << c.value;
        EXPECT_EQ(p.getMemoryMaxLowerLimit(), c.limit) << c.value;
        EXPECT_EQ(p.getMemoryInitUpperLimit(), c.limit) << c.value;
        EXPECT_EQ(p.getMemoryInitLowerLimit(), c.limit) << c.value;
    }
}

// The settings of one heap sizing, applied in a fixed order to a record with
// one option of its own, and the options that result.
struct HeapCase {
    // Label streamed with each failing expectation.
    const char* what;
    // A null pointer in any of these fields leaves that setter uncalled.
    const wchar_t* maxPercent;  // of 1,000,000 KB total; nullptr: key absent
    const wchar_t* initPercent;
    const wchar_t* maxLower;
    const wchar_t* maxUpper;
    const wchar_t* initLower;
    const wchar_t* initUpper;
    // Options expected after the record's own "-Dmine=1".
    Options heapOptions;
    // Getter values after addHeapSizeOptions, which writes the limited sizes back.
    std::int32_t finalMax;
    std::int32_t finalInit;
};

// Max is settled before init. For example, a 50 percent share of 500,000 with lower 400,000 and
// upper 300,000 ends at 300,000, so the upper limit is applied last. Init is then lowered to max
// (80 percent gives 800,000, which becomes 500,000). A max of 0 gives no option at all, even with
// an init share. A negative limit is ignored.
TEST(HeapOptions, LimitsAreAppliedInTheirOrderAndMaxComesBeforeInit) {
    const HeapCase cases[] = {
        {"no keys", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, {}, 0, 0},
        {"half the memory", L"50", nullptr, nullptr, nullptr, nullptr, nullptr, {L"-Xmx500000k"}, 500000, 0},
        {"upper limit below the share", L"50", nullptr, nullptr, L"300000", nullptr, nullptr, {L"-Xmx300000k"}, 300000, 0},
        {"upper limit equal to the share", L"50", nullptr, nullptr, L"500000", nullptr, nullptr, {L"-Xmx500000k"}, 500000, 0},
        {"lower limit alone", nullptr, nullptr, L"65536", nullptr, nullptr, nullptr, {L"-Xmx65536k"}, 65536, 0},
        {"lower limit above the share", L"1", nullptr, L"65536", nullptr, nullptr, nullptr, {L"-Xmx65536k"}, 65536, 0},
        {"lower above upper: upper wins", L"50", nullptr, L"400000", L"300000", nullptr, nullptr, {L"-Xmx300000k"}, 300000, 0},
        {"both heaps", L"50", L"10", nullptr, nullptr, nullptr, nullptr, {L"-Xmx500000k", L"-Xms100000k"}, 500000, 100000},
        {"init above max is lowered to max", L"50", L"80", nullptr, nullptr, nullptr, nullptr,
         {L"-Xmx500000k", L"-Xms500000k"}, 500000, 500000},
        {"init lower limit above max", L"50", nullptr, nullptr, nullptr, L"600000", nullptr,
         {L"-Xmx500000k", L"-Xms500000k"}, 500000, 500000},
        {"init limits cross: upper wins", L"50", L"10", nullptr, nullptr, L"200000", L"150000",
         {L"-Xmx500000k", L"-Xms150000k"}, 500000, 150000},
        {"init upper limit", L"50", L"30", nullptr, nullptr, nullptr, L"65536", {L"-Xmx500000k", L"-Xms65536k"}, 500000, 65536},
        {"init without max gives nothing", nullptr, L"25", nullptr, nullptr, nullptr, nullptr, {}, 0, 0},
        {"init lower limit without max", nullptr, nullptr, nullptr, nullptr, L"65536", nullptr, {}, 0, 0},
        {"max of zero percent", L"0", L"10", nullptr, nullptr, nullptr, nullptr, {}, 0, 0},
        {"upper limit of zero", L"50", L"10", nullptr, L"0", nullptr, nullptr, {}, 0, 0},
        // A negative limit is no limit, for either heap, above or below.
        {"negative upper limit", L"50", nullptr, nullptr, L"-1", nullptr, nullptr, {L"-Xmx500000k"}, 500000, 0},
        {"smallest upper limit", L"50", nullptr, nullptr, L"-2147483648", nullptr, nullptr, {L"-Xmx500000k"}, 500000, 0},
        {"negative upper limit without a percentage", nullptr, nullptr, nullptr, L"-1", nullptr, nullptr, {}, 0, 0},
        {"negative lower limit alone", nullptr, nullptr, L"-65536", nullptr, nullptr, nullptr, {}, 0, 0},
        {"negative lower limit with a percentage", L"50", nullptr, L"-1", L"300000", nullptr, nullptr,
         {L"-Xmx300000k"}, 300000, 0},
        {"negative init upper limit", L"50", L"10", nullptr, nullptr, nullptr, L"-1",
         {L"-Xmx500000k", L"-Xms100000k"}, 500000, 100000},
        {"negative init lower limit", L"50", L"10", nullptr, nullptr, L"-200000", nullptr,
         {L"-Xmx500000k", L"-Xms100000k"}, 500000, 100000},
        {"every limit negative", L"50", L"10", L"-5", L"-5", L"-5", L"-5", {L"-Xmx500000k", L"-Xms100000k"}, 500000,
         100000},
    };
    // Every case gets fresh memory figures: 1,000,000 KB total and 400,000 KB available.
    for (const HeapCase& c : cases) {
        test::FakeMemory memory(1000000 * kKb, 400000 * kKb);
        Properties p;
        // This option proves the heap options are appended, not substituted.
        p.addJavaSystemProperty(L"-Dmine=1");
        if (c.maxPercent) p.setMemoryMaxTotalPercent(c.maxPercent);
        if (c.initPercent) p.setMemoryInitTotalPercent(c.initPercent);
        if (c.maxLower) p.setMemoryMaxLowerLimit(c.maxLower);
        if (c.maxUpper) p.setMemoryMaxUpperLimit(c.maxUpper);
        if (c.initLower) p.setMemoryInitLowerLimit(c.initLower);
        if (c.initUpper) p.setMemoryInitUpperLimit(c.initUpper);
        // Only here are limits applied and options added.
        p.addHeapSizeOptions();
        Options expected{L"-Dmine=1"};
        expected.insert(expected.end(), c.heapOptions.begin(), c.heapOptions.end());
        EXPECT_EQ(p.getJavaSystemProperties(), expected) << c.what;
        EXPECT_EQ(p.getMemoryMax(), c.finalMax) << c.what;
        EXPECT_EQ(p.getMemoryInit(), c.finalInit) << c.what;
    }
}

// The upper limit named before the percentage still bounds it, so limits are stored and applied
// later rather than clipping at set time.
TEST(HeapOptions, LimitsWorkTheSameBeforeAndAfterThePercentage) {
    test::FakeMemory memory(1000000 * kKb, 0);
    Properties before;
    before.setMemoryMaxUpperLimit(L"300000");
    before.setMemoryMaxTotalPercent(L"50");
    Properties after;
    after.setMemoryMaxTotalPercent(L"50");
    after.setMemoryMaxUpperLimit(L"300000");
    before.addHeapSizeOptions();
    after.addHeapSizeOptions();
    EXPECT_EQ(before.getJavaSystemProperties(), (Options{L"-Xmx300000k"}));
    EXPECT_EQ(after.getJavaSystemProperties(), before.getJavaSystemProperties());
}

// The cap by the largest free region of the address space, less 204800 KB.
TEST(HeapOptions, TheAddressSpaceCapLeaves200MegabytesFree) {
    // 90 percent of 1,000,000 is 900,000. The room is the free region less 204,800: 1,000,000
    // leaves 795,200, which caps the heap, while 1,104,800 leaves exactly 900,000, which stays. A
    // free region of exactly 204,800 leaves 0 and removes the max option. A free region below the
    // reserve applies no cap at all.
    const struct {
        const char* what;
        std::uint64_t freeKb;
        bool check;
        std::int32_t finalMax;
    } cases[] = {
        {"no check", 300000, false, 900000},
        {"a heap larger than the room is capped", 1000000, true, 795200},
        {"a heap equal to the room stays", 1104800, true, 900000},
        {"a smaller heap stays", 2000000, true, 900000},
        {"a free region of exactly the reserve gives no heap option", 204800, true, 0},
        {"a free region below the reserve gives no cap", 204799, true, 900000},
        {"a free region of nothing gives no cap", 0, true, 900000},
        // A 64-bit address space: terabytes must not wrap into a small cap.
        {"4 TB plus 300000 KB", (1ULL << 32) + 300000, true, 900000},
        {"128 TB", 1ULL << 37, true, 900000},
        {"just above 32 bits", (1ULL << 32) + 204800, true, 900000},
    };
    for (const auto& c : cases) {
        // The free figure goes in unscaled, in the kilobytes the cap arithmetic uses.
        test::FakeMemory memory(1000000 * kKb, 0, c.freeKb);
        Properties p;
        p.setMemoryMaxTotalPercent(L"90");
        // The check flag is text; the test at 245 shows "yes" enables it too.
        p.setMemoryCheckLimits(c.check ? L"true" : L"false");
        p.addHeapSizeOptions();
        EXPECT_EQ(p.getMemoryMax(), c.finalMax) << c.what;
        // A max of 0 means no -Xmx option is expected.
        const Options expected = c.finalMax > 0 ? Options{L"-Xmx" + std::to_wstring(c.finalMax) + L"k"} : Options{};
        EXPECT_EQ(p.getJavaSystemProperties(), expected) << c.what;
    }
}

// The room is 2,000,000 − 204,800 = 1,795,200, above the 500,000 share. The -1 upper limit must
// not be read as a bound while the cap is checked.
TEST(HeapOptions, ANegativeUpperLimitUnderTheAddressSpaceCapIsNoLimit) {
    test::FakeMemory memory(1000000 * kKb, 0, 2000000);
    Properties p;
    p.setMemoryMaxTotalPercent(L"50");
    p.setMemoryMaxUpperLimit(L"-1");
    p.setMemoryCheckLimits(L"true");
    p.addHeapSizeOptions();
    EXPECT_EQ(p.getJavaSystemProperties(), (Options{L"-Xmx500000k"}));
}

// With no percentage, the lower limit alone makes max 400,000. The room of 504,800 − 204,800 =
// 300,000 caps it. Init's lower limit of 350,000 then exceeds max and is lowered to 300,000.
TEST(HeapOptions, TheCapAlsoBoundsAHeapFromLimitsAndTheInitialHeapFollows) {
    test::FakeMemory memory(1000000 * kKb, 0, 504800);  // room for 300000 KB
    Properties p;
    p.setMemoryMaxLowerLimit(L"400000");
    p.setMemoryInitLowerLimit(L"350000");
    p.setMemoryCheckLimits(L"yes");
    p.addHeapSizeOptions();
    EXPECT_EQ(p.getJavaSystemProperties(), (Options{L"-Xmx300000k", L"-Xms300000k"}));
}

// No FakeMemory here, so the platform's real figures are read.
TEST(HeapOptions, ThisProcessHasRoomForAGigabyteHeap) {
    // The real address space: a 64-bit process has terabytes free, a 32-bit one
    // at least a few hundred megabytes, so a small heap is never capped.
    Properties p;
    p.setMemoryMaxLowerLimit(L"65536");
    p.setMemoryCheckLimits(L"true");
    p.addHeapSizeOptions();
    EXPECT_EQ(p.getJavaSystemProperties(), (Options{L"-Xmx65536k"}));
    // Only a 64-bit process is expected to have more than 2^32 KB free.
    if (sizeof(void*) == 8) {
        Properties big;
        big.setMemoryMaxLowerLimit(L"1048576");
        big.setMemoryCheckLimits(L"true");
        big.addHeapSizeOptions();
        EXPECT_EQ(big.getJavaSystemProperties(), (Options{L"-Xmx1048576k"}));
        EXPECT_GT(platform::memoryInfo().largestFreeRegionKb(), 1ULL << 32);
    }
}

// Reads the live platform status with no fake in place.
TEST(HeapOptions, RealMemoryFiguresAreConsistent) {
    const platform::MemoryStatus status = platform::memoryInfo().status();
    EXPECT_GT(status.totalPhysicalBytes, 0u);
    EXPECT_GT(status.availablePhysicalBytes, 0u);
    EXPECT_LE(status.availablePhysicalBytes, status.totalPhysicalBytes);
}

// Through the configuration file: the process-id option keeps its line's place
// among the options that keys add, the file's option lines follow, and the heap
// options come after all of them.
TEST(HeapOptions, HeapOptionsFollowEveryOptionOfTheFile) {
    // Records any error the load reports.
    test::RecordingErrorSink sink;
    test::TempDir dir;
    test::FakeMemory memory(1000000 * kKb, 400000 * kKb);
    JVMCandidate jvm;
    Properties p;
    // The configuration is written as demo.lap beside this executable path.
    p.setFullPathAndNameOfExe(dir.file(L"demo.exe"));
    dir.write(L"demo.lap",
              "-Dfirst\n"
              "tovik.memory.max.total.percent=50\n"
              "-Xss4m\n"
              "tovik.sysprop.process.id=true\n"
              "tovik.memory.init.available.percent=25\n"
              "tovik.memory.max.upper.limit=450000\n");
    // The factory hands the loader the local candidate.
    PropertiesFile(p, [&](Properties&) { return &jvm; }).loadConfigurationFile();
    const std::wstring pid = L"-Dprocess.id=" + std::to_wstring(platform::processId());
    // Keys in the file add no options during the load. The process-id option stands first, ahead
    // of the file's option lines.
    EXPECT_EQ(p.getJavaSystemProperties(), (Options{pid, L"-Dfirst", L"-Xss4m"}));
    p.addHeapSizeOptions();
    // Max is 50 percent of 1,000,000, lowered to the 450,000 upper limit. Init is 25 percent of
    // the 400,000 available, giving 100,000.
    EXPECT_EQ(p.getJavaSystemProperties(), (Options{pid, L"-Dfirst", L"-Xss4m", L"-Xmx450000k", L"-Xms100000k"}));
}

}  // namespace
}  // namespace tovik
