// Time of the jar folder scans that build the class path: one flat folder of
// jars and a tree of folders, each at two sizes ten times apart, so that the
// growth shows. Prints one line per case: the number of jars, the folders, the
// best wall-clock time of several scans, the best processor time (user and
// system) of the same scans, which a busy machine disturbs less, the processor
// time per jar, and the best processor time of a bare walk of the same tree
// through the platform's directory listing (what the file system itself costs,
// without the class path being built).
//
//   bench_scan_paths [runs] [folder in which to make the trees]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "config/Properties.h"
#include "platform/Files.h"
#include "platform/Process.h"

namespace fs = std::filesystem;

namespace {

void touch(const fs::path& file) { std::ofstream(file, std::ios::binary).put('\0'); }

// `folders` folders (0: the jars lie directly in `root`) of `jarsPerFolder` jars,
// plus one text file per folder that the scan must pass over.
void makeTree(const fs::path& root, int folders, int jarsPerFolder) {
    fs::create_directories(root);
    const int count = std::max(folders, 1);
    for (int f = 0; f < count; ++f) {
        const fs::path folder = folders == 0 ? root : root / ("dir" + std::to_string(f));
        fs::create_directories(folder);
        for (int j = 0; j < jarsPerFolder; ++j) touch(folder / ("library-" + std::to_string(j) + ".jar"));
        touch(folder / "readme.txt");
    }
}

// Every entry of the tree, names only: the listing cost the scan cannot avoid.
std::size_t bareWalk(const std::wstring& folder) {
    std::size_t entries = 0;
    tovik::platform::DirectorySearch search(folder + tovik::platform::kDirSeparator);
    tovik::platform::DirectoryEntry entry;
    while (search.next(entry)) {
        ++entries;
        if (entry.isDirectory)
            entries += bareWalk(folder + tovik::platform::kDirSeparator + entry.name);
    }
    return entries;
}

struct Timing {
    double bestMs = 1e300;     // wall clock
    double bestCpuMs = 1e300;  // user and system time of this process
    std::size_t jars = 0;
};

// Best of `runs` runs of `body`.
template <class Body>
Timing measure(int runs, Body&& body) {
    Timing timing;
    for (int r = 0; r < runs; ++r) {
        const std::clock_t cpuStart = std::clock();
        const auto start = std::chrono::steady_clock::now();
        timing.jars = body();
        const auto stop = std::chrono::steady_clock::now();
        const std::clock_t cpuStop = std::clock();
        timing.bestMs = std::min(timing.bestMs, std::chrono::duration<double, std::milli>(stop - start).count());
        timing.bestCpuMs =
            std::min(timing.bestCpuMs, 1000.0 * static_cast<double>(cpuStop - cpuStart) / CLOCKS_PER_SEC);
    }
    return timing;
}

Timing timeScan(const fs::path& root, int runs) {
    return measure(runs, [&] {
        tovik::Properties properties;
        properties.addJarsToClasspath(root.wstring(), true);
        const std::wstring& list = properties.getJarsInClasspath();
        return static_cast<std::size_t>(std::count(list.begin(), list.end(), tovik::platform::kPathListSeparator));
    });
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const fs::path parent = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path();
    const fs::path base = parent / ("tovik-bench-" + std::to_string(tovik::platform::processId()));
    fs::remove_all(base);

    struct Case {
        const char* name;
        int folders;
        int jarsPerFolder;
    } cases[] = {
        {"flat", 0, 10000},
        {"flat", 0, 100000},
        {"tree", 1000, 10},
        {"tree", 10000, 10},
    };

    std::printf("%-5s %8s %8s %10s %10s %12s %14s\n", "case", "jars", "folders", "best_ms", "cpu_ms", "cpu_us_per_jar",
                "bare_walk_cpu_ms");
    int index = 0;
    for (const Case& c : cases) {
        const fs::path root = base / std::to_string(index++);
        makeTree(root, c.folders, c.jarsPerFolder);
        const Timing t = timeScan(root, runs);
        const Timing bare = measure(runs, [&] { return bareWalk(root.wstring()); });
        std::printf("%-5s %8zu %8d %10.2f %10.2f %12.3f %14.2f\n", c.name, t.jars, c.folders == 0 ? 1 : c.folders + 1,
                    t.bestMs, t.bestCpuMs, t.jars ? 1000.0 * t.bestCpuMs / static_cast<double>(t.jars) : 0.0,
                    bare.bestCpuMs);
        std::fflush(stdout);
        fs::remove_all(root);
    }
    fs::remove_all(base);
    return 0;
}
