/*
 * Provides memory figures, the error sink and text conversion on Linux. It also supplies the
 * registry, desktop dialogs, browser and placeholder window, which answer empty or false and do
 * nothing.
 */
#include <fcntl.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/Desktop.h"
#include "platform/ErrorSink.h"
#include "platform/Memory.h"
#include "platform/posix/Utf8.h"
#include "platform/Registry.h"
#include "platform/Text.h"

namespace tovik::platform {

MemoryStatus MemoryInfo::status() {
    MemoryStatus status;
    struct sysinfo info {};
    if (sysinfo(&info) == 0) {
        // sysinfo counts in units of mem_unit bytes; freeram is the fallback for available memory
        // when /proc/meminfo has no MemAvailable line.
        status.totalPhysicalBytes = static_cast<std::uint64_t>(info.totalram) * info.mem_unit;
        status.availablePhysicalBytes = static_cast<std::uint64_t>(info.freeram) * info.mem_unit;
    }
    // The kernel's own estimate of what can be had without swapping, when it
    // gives one. Read with one system call: a heap percentage asks on every
    // line that sets one, and a formatted stream parse of the whole file costs
    // more than the rest of such a line's work.
    char text[8192];
    const int fd = ::open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        const ssize_t count = ::read(fd, text, sizeof text - 1);
        ::close(fd);
        if (count > 0) {
            text[count] = '\0';
            static const char kKey[] = "MemAvailable:";
            if (const char* line = std::strstr(text, kKey)) {
                // strtoull skips the blanks after the key: "MemAvailable:   8123456 kB" gives
                // 8123456 KiB, shifted by 10 to 8318418944 bytes. A key beyond the first 8191
                // bytes read is not seen, and the sysinfo figure stays.
                const char* number = line + sizeof kKey - 1;
                char* end = nullptr;
                const unsigned long long kb = std::strtoull(number, &end, 10);
                if (end != number) status.availablePhysicalBytes = static_cast<std::uint64_t>(kb) << 10;
            }
        }
    }
    return status;
}

std::uint64_t MemoryInfo::largestFreeRegionKb() {
    // The gaps between the mappings of /proc/self/maps, from address 0 up to the
    // top of the user address space (47 bits on x86-64).
    constexpr std::uint64_t kTop = 0x7FFFFFFFF000ULL;
    std::ifstream maps("/proc/self/maps");
    std::string line;
    std::uint64_t previousEnd = 0;
    std::uint64_t best = 0;
    // Lines come in ascending address order, and each gap between the highest end reached so far
    // and the next start is a candidate. With mappings 0x400000-0x500000 and 0x600000-0x700000,
    // the gaps are 4 MiB below, 1 MiB between, and the rest up to kTop above.
    while (std::getline(maps, line)) {
        std::uint64_t start = 0;
        std::uint64_t end = 0;
        if (std::sscanf(line.c_str(), "%llx-%llx", reinterpret_cast<unsigned long long*>(&start),
                        reinterpret_cast<unsigned long long*>(&end)) != 2)
            continue;
        // Mappings at or above kTop lie beyond the user address space and end the scan.
        if (start >= kTop) break;
        if (start > previousEnd && start - previousEnd > best) best = start - previousEnd;
        if (end > previousEnd) previousEnd = end;
    }
    if (kTop > previousEnd && kTop - previousEnd > best) best = kTop - previousEnd;
    return best >> 10;
}

std::vector<std::wstring> Registry::subkeyNames(const std::wstring&) { return {}; }
bool Registry::readString(const std::wstring&, const std::wstring&, std::wstring&) { return false; }
bool Registry::readNumber(const std::wstring&, const std::wstring&, std::uint32_t&) { return false; }

void ErrorSink::show(const std::wstring&, const std::wstring& text, const std::wstring& link) {
    // The caption is not printed; each line from warningLines goes to standard error as UTF-8.
    for (const std::wstring& line : warningLines(text, link)) std::fprintf(stderr, "%s\n", posix::toUtf8(line).c_str());
    std::fflush(stderr);
}

void Desktop::showWarning(const std::wstring&, const std::wstring&) {}
bool Desktop::askYesNo(const std::wstring&, const std::wstring&) { return false; }
bool Desktop::openInBrowser(const std::wstring&) { return false; }
void Desktop::allowForeground(unsigned long) {}
void Desktop::bringWindowForward() {}

// std::exit, unlike endProcess, runs atexit handlers, destroys static objects and flushes streams.
void ErrorSink::end() { std::exit(1); }

PlaceholderWindow::PlaceholderWindow() = default;
PlaceholderWindow::~PlaceholderWindow() = default;
bool PlaceholderWindow::exists() const { return false; }
void PlaceholderWindow::destroy() {}

bool toNarrow(const std::wstring& text, std::string& narrow) {
    narrow = posix::toUtf8(text);
    return true;
}

std::wstring fromNarrow(const std::string& narrow) { return posix::fromUtf8(narrow); }

// Code points above U+FFFF become surrogate pairs: U+1F600 minus 0x10000 is 0xF600, giving 0xD83D
// and 0xDE00. Values past U+10FFFF become U+FFFD, and everything else, lone surrogates included,
// is copied unchanged.
std::u16string toUtf16(const std::wstring& text) {
    std::u16string out;
    out.reserve(text.size());
    for (wchar_t wc : text) {
        auto c = static_cast<char32_t>(wc);
        if (c >= 0x10000 && c <= 0x10FFFF) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c > 0x10FFFF ? 0xFFFD : c);
        }
    }
    return out;
}

}  // namespace tovik::platform
