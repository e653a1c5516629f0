// The launcher's own work for the startup cache on a later start: the key
// (every class-path entry's size and time, each jar's manifest read for its
// Class-Path), the cache folder listed, the file's size and header checked.
// Class paths of 10, 100 and 1,000 jars of 50 entries each, with a cache
// present; prints the median and fastest of many runs.
//
//   bench_startup_cache_key [RUNS]
//
// Goal: under 2 ms for 100 jars, so that a hello-world program is not slower
// with the cache than without.
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cache/StartupCache.h"
#include "platform/Files.h"
#include "platform/Process.h"

namespace {

namespace fs = std::filesystem;

void put16(std::string& out, unsigned value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}
void put32(std::string& out, unsigned long value) {
    put16(out, value & 0xFFFF);
    put16(out, (value >> 16) & 0xFFFF);
}

// A jar of stored entries: a manifest and `classes` small entries.
std::string jarBytes(int classes) {
    std::vector<std::pair<std::string, std::string>> entries = {
        {"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\nCreated-By: bench\r\n\r\n"}};
    for (int i = 0; i < classes; ++i)
        entries.push_back({"com/example/pkg/Class" + std::to_string(i) + ".class", std::string(600, 'c')});
    std::string out, directory;
    for (const auto& [name, data] : entries) {
        const unsigned long crc = crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
        const unsigned long offset = out.size();
        put32(out, 0x04034b50);
        put16(out, 10); put16(out, 0); put16(out, 0); put16(out, 0); put16(out, 0);
        put32(out, crc); put32(out, data.size()); put32(out, data.size());
        put16(out, static_cast<unsigned>(name.size())); put16(out, 0);
        out += name + data;
        put32(directory, 0x02014b50);
        put16(directory, 20); put16(directory, 10); put16(directory, 0); put16(directory, 0);
        put16(directory, 0); put16(directory, 0);
        put32(directory, crc); put32(directory, data.size()); put32(directory, data.size());
        put16(directory, static_cast<unsigned>(name.size())); put16(directory, 0); put16(directory, 0);
        put16(directory, 0); put16(directory, 0); put32(directory, 0); put32(directory, offset);
        directory += name;
    }
    const unsigned long at = out.size();
    out += directory;
    put32(out, 0x06054b50);
    put16(out, 0); put16(out, 0);
    put16(out, static_cast<unsigned>(entries.size())); put16(out, static_cast<unsigned>(entries.size()));
    put32(out, directory.size()); put32(out, at); put16(out, 0);
    return out;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    const fs::path root = fs::temp_directory_path() / ("tovik-bench-key-" + std::to_string(tovik::platform::processId()));
    fs::create_directories(root / "lib");
    std::ofstream(root / "libjvm", std::ios::binary) << "a JVM library";
    const std::string jar = jarBytes(50);
    for (int jars : {10, 100, 1000}) {
        tovik::StartupCacheRequest request;
        request.folder = (root / ("cache" + std::to_string(jars))).wstring();
        request.executable = (root / "app").wstring();
        request.jvmLibrary = (root / "libjvm").wstring();
        request.version = L"17.0.15";
        request.featureVersion = 17;
        request.mainClass = L"com.example.Main";
        request.workingDirectory = root.wstring();
        std::wstring classPath = L"-Djava.class.path=";
        for (int i = 0; i < jars; ++i) {
            const fs::path file = root / "lib" / ("lib" + std::to_string(i) + ".jar");
            if (!fs::exists(file)) std::ofstream(file, std::ios::binary) << jar;
            classPath += (i ? std::wstring(1, tovik::platform::kPathListSeparator) : L"") + file.wstring();
        }
        request.options = {classPath, L"-Xmx512m", L"-Dsun.java.command=com.example.Main"};

        // The first run's part makes the cache: an archive as the JVM writes it.
        {
            tovik::StartupCache first;
            first.prepare(request);
            std::string archive("\xA8\xAB\x0B\xF0", 4);
            archive.resize(200000, 'a');
            std::ofstream(fs::path(first.writtenFile()), std::ios::binary | std::ios::trunc) << archive;
            first.jvmCreated();
            first.jvmEnded();
        }
        std::vector<double> times;
        for (int i = 0; i < runs; ++i) {
            const auto start = std::chrono::steady_clock::now();
            tovik::StartupCache later;
            later.prepare(request);
            const auto end = std::chrono::steady_clock::now();
            if (later.usedFile().empty()) {
                std::fprintf(stderr, "the cache was not used: %ls\n", later.description().c_str());
                return 1;
            }
            times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        }
        std::printf("%5d jars on the class path: median %.3f ms, fastest %.3f ms (%d runs)\n", jars, median(times),
                    *std::min_element(times.begin(), times.end()), runs);
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return 0;
}
