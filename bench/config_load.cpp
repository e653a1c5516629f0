// Loading a large .lap file: time per load for 10,000 and 100,000 entries, the
// ratio of the two (linear growth gives about 10), and the peak heap growth per
// entry, counted by the global operator new of this program. Prints figures;
// it never fails on them.
//   build/linux/bench/bench_config_load
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "HeapCounter.h"
#include "config/Properties.h"
#include "config/PropertiesFile.h"
#include "jvm/JVMCandidate.h"
#include "platform/Memory.h"
#include "platform/Process.h"


namespace {

namespace fs = std::filesystem;
using tovik::JVMCandidate;
using tovik::Properties;
using tovik::PropertiesFile;

// A file of `entries` entries: launcher keys, option lines, continued lines,
// variables (early and late), with comments and blank lines between.
std::string makeLap(int entries) {
    // Each index picks one of ten line shapes by i % 10, so 10,000 entries give 1,000 of each
    // shape. Shapes 2 and 6 span more than one physical line, so the file has more lines than
    // entries.
    std::string lap = "# generated\n";
    for (int i = 0; i < entries; ++i) {
        const std::string n = std::to_string(i);
        switch (i % 10) {
            case 0: lap += "tovik.main.class=com.example.app.Main" + n + "\n"; break;
            case 1: lap += "-Dexample.property." + n + "=some value of moderate length " + n + "\n"; break;
            case 2: lap += "tovik.main.argument=--option-" + n + "=^\n   continued-value-" + n + "\n"; break;
            case 3: lap += "-Dexample.home." + n + "=${SELF_HOME}/conf/" + n + "\n"; break;
            case 4: lap += "tovik.memory.max.total.percent=25\n"; break;
            case 5: lap += "-Djava.home." + n + "=${FOUND_JAVA_HOME}/lib\n"; break;
            // The stack size cycles with the index: i = 6 gives -Xss262k, and i = 516 gives
            // -Xss260k (516 % 512 = 4).
            case 6: lap += "   # a comment " + n + "\n\n-Xss" + std::to_string(256 + i % 512) + "k\n"; break;
            case 7: lap += "tovik.library.path.dir=${SELF_HOME}/native/" + n + "\n"; break;
            case 8: lap += "-Dcaller." + n + "=${CALLER_DIR}|${env.HOME}|${NO_SUCH}\n"; break;
            default: lap += "tovik.sysprop.process.id=true\n"; break;
        }
    }
    return lap;
}

// Physical memory as a fixed answer: the load without the system's memory
// query (on Linux a read of /proc/meminfo for each heap percentage key).
class FixedMemory : public tovik::platform::MemoryInfo {
public:
    // The same two sizes, 16 GiB and 8 GiB in bytes, are returned on every call, so every round
    // sees one answer whatever the machine holds.
    tovik::platform::MemoryStatus status() override { return {16ull << 30, 8ull << 30}; }
};

// bestMs starts at 1e300 so the first round always replaces it. peakGrowth keeps the largest over
// all rounds. options holds the last round's count.
struct Figures {
    double bestMs = 1e300;
    std::size_t peakGrowth = 0;
    std::size_t options = 0;
};

Figures measure(const fs::path& dir, int entries, int rounds) {
    {
        // The inner scope closes the stream, so the whole file is written before any round reads
        // it.
        std::ofstream out(dir / "bench.lap", std::ios::binary | std::ios::trunc);
        out << makeLap(entries);
    }
    // It is static so the capture-free lambda below can return its address, and so it outlives
    // every PropertiesFile that uses it.
    static JVMCandidate jvm;
    jvm.setJavaHomePath(L"/opt/java");
    Figures figures;
    for (int round = 0; round < rounds; ++round) {
        // Each round builds a new Properties, so a load never starts from an earlier round's
        // values.
        Properties properties;
        properties.setFullPathAndNameOfExe((dir / "bench.exe").wstring());
        properties.setCallerDir(L"/home/user");
        // Taken after the Properties setup, so only the load's own allocations count. Example: 1
        // MB in use before and a 5 MB peak give 4 MB of growth.
        const std::size_t before = bench::heapInUse();
        bench::resetHeapPeak();
        const auto start = std::chrono::steady_clock::now();
        // The temporary PropertiesFile is destroyed at the end of this statement, before the end
        // time, so its teardown is inside the timing.
        PropertiesFile(properties, [](Properties&) { return &jvm; }).loadConfigurationFile();
        const auto end = std::chrono::steady_clock::now();
        const double ms = std::chrono::duration<double, std::milli>(end - start).count();
        if (ms < figures.bestMs) figures.bestMs = ms;
        if (bench::heapPeak() - before > figures.peakGrowth) figures.peakGrowth = bench::heapPeak() - before;
        figures.options = properties.getJavaSystemProperties().size();
    }
    return figures;
}

// A line such as "VmHWM:   12345 kB" yields 12345, because atol skips the spaces and stops at "
// kB". If no such line is found, for example where /proc is absent, the result is -1.
long highWaterMarkKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}


// The per-entry figures divide by the fixed counts 10,000 and 100,000, so they hold only while
// main measures those sizes. Example: 20,480,000 B of growth over 10,000 entries gives 2048 B.
void report(const char* title, const Figures& small, const Figures& large) {
    std::printf("%s\n", title);
    std::printf("  entries   best load   peak heap growth   per entry   JVM options\n");
    std::printf("  %7d  %8.2f ms  %12.1f KB  %8.0f B  %10zu\n", 10000, small.bestMs, small.peakGrowth / 1024.0,
                small.peakGrowth / 10000.0, small.options);
    std::printf("  %7d  %8.2f ms  %12.1f KB  %8.0f B  %10zu\n", 100000, large.bestMs, large.peakGrowth / 1024.0,
                large.peakGrowth / 100000.0, large.options);
    std::printf("  time ratio 100,000 / 10,000: %.2f (linear: about 10)\n", large.bestMs / small.bestMs);
}

}  // namespace

int main() {
    // The process id in the folder name keeps two runs at once from sharing a file.
    const fs::path dir = fs::temp_directory_path() / ("tovik-bench-" + std::to_string(tovik::platform::processId()));
    fs::create_directories(dir);
    // The high-water mark only rises, so each reading covers every step before it.
    const long hwmStart = highWaterMarkKb();
    // Each reported time is the best of its rounds: 7 rounds for the small file and 3 for the
    // large one.
    const Figures small = measure(dir, 10000, 7);
    const long hwmSmall = highWaterMarkKb();
    const Figures large = measure(dir, 100000, 3);
    const long hwmLarge = highWaterMarkKb();
    FixedMemory fixed;
    // The address of fixed is set only for the second pair of measurements and replaced by nullptr
    // before fixed goes out of scope.
    tovik::platform::setMemoryInfo(&fixed);
    const Figures smallFixed = measure(dir, 10000, 7);
    const Figures largeFixed = measure(dir, 100000, 3);
    tovik::platform::setMemoryInfo(nullptr);
    fs::remove_all(dir);

    report("with the system's memory query:", small, large);
    report("with a fixed memory answer (the launcher's own work):", smallFixed, largeFixed);
    std::printf("process high-water mark: %ld KB at start, %ld KB after 10,000, %ld KB after 100,000\n", hwmStart,
                hwmSmall, hwmLarge);
    // The goals are printed as text only; no figure is compared with them.
    std::printf("goals: 10,000 entries under 20 ms; 100,000 at most 12 times that; under 2048 B per entry\n");
    return 0;
}
