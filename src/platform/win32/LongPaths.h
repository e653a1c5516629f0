// Paths as the Windows file functions take them.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace tovik::platform::win32 {

// Text with a NUL inside names no file: the functions would stop at it.
inline bool hasNul(const std::wstring& text) { return text.find(L'\0') != std::wstring::npos; }

// A path of MAX_PATH characters or more reaches the file system only in its
// extended-length form ("\\?\C:\..." or "\\?\UNC\server\share\..."), which
// must be absolute and normalised: a launcher installed in a deep folder must
// still read its ".lap" file, and a class path may name jars in deep folders.
inline std::wstring extendedLength(const std::wstring& path) {
    if (path.size() < MAX_PATH || path.compare(0, 4, L"\\\\?\\") == 0) return path;
    const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return path;
    std::vector<wchar_t> buffer(needed);
    const DWORD length = GetFullPathNameW(path.c_str(), needed, buffer.data(), nullptr);
    if (length == 0 || length >= needed) return path;
    const std::wstring full(buffer.data(), length);
    if (full.compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

}  // namespace tovik::platform::win32
