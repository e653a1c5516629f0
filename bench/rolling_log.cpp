// The service's rolling log against plain appends: 200 MB of lines of 40 to
// 160 bytes, given in pieces of 64 KB that end anywhere in a line (as the
// pipe's reader gets them), written to one file by plain appends, through
// RollingLog (10 MB files, 3 kept), and through a pipe whose reader thread
// writes to a RollingLog, as a service does. Prints the best of three runs
// of each, the ratio to plain appends (goal: at least 80 %) and the peak heap
// of the rolling writer, counted by this program's own operator new.
#include <algorithm>
#include <atomic>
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
#include "platform/AppendingFile.h"
#include "platform/OutputPipe.h"
#include "platform/Threads.h"
#include "service/LogFiles.h"
#include "service/RollingLog.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kTotal = 200u * 1024 * 1024;
constexpr std::size_t kPiece = 64 * 1024;

// 1 MB of numbered lines, repeated to make the total.
std::string lines() {
    std::string text;
    unsigned seed = 7;
    for (int number = 0; text.size() < 1024 * 1024; ++number) {
        seed = seed * 1103515245u + 12345u;
        std::string line = "line " + std::to_string(number) + " ";
        line.append(40 + (seed >> 16) % 120 - std::min<std::size_t>(line.size(), 40), 'x');
        text += line + "\n";
    }
    return text;
}

template <class Write>
double secondsToWrite(const std::string& text, Write write) {
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t written = 0; written < kTotal;) {
        const std::size_t at = written % text.size();
        const std::size_t count = std::min({kPiece, text.size() - at, kTotal - written});
        write(text.data() + at, count);
        written += count;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void clear(const fs::path& folder) {
    fs::remove_all(folder);
    fs::create_directories(folder);
}

long highWaterKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

}  // namespace

int main() {
    const fs::path folder = fs::temp_directory_path() / "tovik-bench-rolling-log";
    const std::string text = lines();
    const std::wstring path = (folder / "Bench.out.log").wstring();
    double plain = 1e9, rolling = 1e9, piped = 1e9;
    std::size_t rollingPeak = 0;
    for (int round = 0; round < 3; ++round) {
        clear(folder);
        {
            tovik::platform::AppendingFile file;
            std::uint64_t size = 0;
            file.open(path, size);
            plain = std::min(plain, secondsToWrite(text, [&](const char* bytes, std::size_t count) { file.write(bytes, count); }));
        }
        clear(folder);
        {
            const std::size_t before = bench::heapInUse();
            bench::resetHeapPeak();
            tovik::RollingLog log(path, 10u * 1024 * 1024, 3, tovik::LogFiles::system(), nullptr);
            log.open();
            rolling = std::min(rolling, secondsToWrite(text, [&](const char* bytes, std::size_t count) { log.write(bytes, count); }));
            log.close();
            rollingPeak = std::max(rollingPeak, bench::heapPeak() - before);
        }
        clear(folder);
        {
            unsigned long error = 0;
            auto pipe = tovik::platform::OutputPipe::create(error);
            tovik::RollingLog log(path, 10u * 1024 * 1024, 3, tovik::LogFiles::system(), nullptr);
            log.open();
            auto reader = tovik::platform::Thread::start([&] {
                std::vector<char> buffer(kPiece);
                for (std::size_t count; (count = pipe->read(buffer.data(), buffer.size())) > 0;)
                    log.write(buffer.data(), count);
            });
            const double seconds =
                secondsToWrite(text, [&](const char* bytes, std::size_t count) { pipe->write(bytes, count); });
            pipe->closeWriteEnd();
            reader->join();
            piped = std::min(piped, seconds);
        }
    }
    fs::remove_all(folder);
    const double mb = kTotal / (1024.0 * 1024.0);
    std::printf("plain appends:           %7.0f MB/s\n", mb / plain);
    std::printf("RollingLog (10M, keep 3): %7.0f MB/s  %5.1f %% of plain appends\n", mb / rolling, 100 * plain / rolling);
    std::printf("pipe + reader + RollingLog: %5.0f MB/s  %5.1f %% of plain appends\n", mb / piped, 100 * plain / piped);
    std::printf("peak heap of RollingLog: %zu bytes; process high-water mark %ld KB\n", rollingPeak, highWaterKb());
    return 0;
}
