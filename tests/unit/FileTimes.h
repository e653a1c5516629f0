// Modification times set exactly, below the second: std::filesystem's setter
// keeps whole seconds in the mingw build.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace tovik::test {

// Gives `path` the modification time of `reference` plus `offset`.
inline void setModifiedAfter(const std::wstring& path, const std::wstring& reference, std::chrono::nanoseconds offset) {
#ifdef _WIN32
    FILETIME time{};
    HANDLE from = CreateFileW(reference.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // GetFileTime's last argument is the last-write time. It counts 100-nanosecond ticks, so the
    // offset is divided by 100 below: 1500 ns adds 15 ticks, and anything under 100 ns is lost.
    GetFileTime(from, nullptr, nullptr, &time);
    CloseHandle(from);
    // Joining the two 32-bit halves into one 64-bit count lets the addition carry from the low
    // word into the high one.
    ULARGE_INTEGER value{};
    value.LowPart = time.dwLowDateTime;
    value.HighPart = time.dwHighDateTime;
    value.QuadPart += static_cast<ULONGLONG>(offset.count() / 100);
    time.dwLowDateTime = value.LowPart;
    time.dwHighDateTime = value.HighPart;
    HANDLE to = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Null creation and access times leave those two unchanged, so only the last-write time moves.
    SetFileTime(to, nullptr, nullptr, &time);
    CloseHandle(to);
#else
    namespace fs = std::filesystem;
    // duration_cast truncates the offset to the file clock's tick before it is added.
    fs::last_write_time(fs::path(path),
                        fs::last_write_time(fs::path(reference)) +
                            std::chrono::duration_cast<fs::file_time_type::duration>(offset));
#endif
}

}  // namespace tovik::test
