#include <windows.h>

#include <cstdint>
#include <cwchar>
#include <vector>

#include "platform/Files.h"
#include "platform/win32/Handles.h"
#include "platform/win32/LongPaths.h"
#include "platform/win32/RegularFile.h"

namespace tovik::platform {

using win32::extendedLength;
using win32::hasNul;

bool pathExists(const std::wstring& path) {
    if (path.empty() || hasNul(path)) return false;
    WIN32_FIND_DATAW data;
    win32::FindHandle search = win32::ownFind(
        FindFirstFileExW(extendedLength(path).c_str(), FindExInfoStandard, &data, FindExSearchNameMatch, nullptr, 0));
    return search != nullptr;
}

FileRead readRegularFile(const std::wstring& path, std::uint64_t maxBytes, std::string& bytes) {
    bytes.clear();
    win32::FileHandle file = win32::openRegularFile(path);
    if (!file) return FileRead::NotOpened;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.get(), &size)) return FileRead::NotOpened;
    if (static_cast<std::uint64_t>(size.QuadPart) > maxBytes) return FileRead::TooLarge;
    std::string read;
    read.reserve(static_cast<std::size_t>(size.QuadPart));
    char buffer[65536];
    for (;;) {
        DWORD count = 0;
        if (!ReadFile(file.get(), buffer, sizeof buffer, &count, nullptr)) return FileRead::NotOpened;
        if (count == 0) break;
        read.append(buffer, count);
        // A file that grows while it is read stops at the limit all the same.
        if (read.size() > maxBytes) return FileRead::TooLarge;
    }
    bytes.swap(read);
    return FileRead::Read;
}

bool appendToFile(const std::wstring& path, const std::string& bytes) {
    if (hasNul(path)) return false;
    win32::FileHandle file = win32::ownFile(CreateFileW(extendedLength(path).c_str(), FILE_APPEND_DATA,
                                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    // A pipe or a device (CON, NUL, COM1) is no log file: nothing is written to it.
    if (!file || GetFileType(file.get()) != FILE_TYPE_DISK) return false;
    DWORD written = 0;
    return WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

struct DirectorySearch::Impl {
    win32::FindHandle handle;
    WIN32_FIND_DATAW first{};
    bool firstPending = false;
};

DirectorySearch::DirectorySearch(const std::wstring& directory) : m_impl(std::make_unique<Impl>()) {
    if (hasNul(directory)) return;
    const std::wstring pattern = extendedLength(directory + L"*");
    m_impl->handle = win32::ownFind(
        FindFirstFileExW(pattern.c_str(), FindExInfoStandard, &m_impl->first, FindExSearchNameMatch, nullptr, 0));
    m_impl->firstPending = m_impl->handle != nullptr;
}

DirectorySearch::~DirectorySearch() = default;

bool DirectorySearch::isOpen() const { return m_impl->handle != nullptr; }

bool DirectorySearch::next(DirectoryEntry& entry) {
    if (!m_impl->handle) return false;
    WIN32_FIND_DATAW data;
    do {
        if (m_impl->firstPending) {
            data = m_impl->first;
            m_impl->firstPending = false;
        } else if (!FindNextFileW(m_impl->handle.get(), &data)) {
            return false;
        }
    } while (std::wcscmp(data.cFileName, L".") == 0 || std::wcscmp(data.cFileName, L"..") == 0);
    entry.name = data.cFileName;
    entry.isDirectory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return true;
}

std::string directoryIdentity(const std::wstring& path) {
    if (hasNul(path)) return std::string();
    win32::FileHandle dir = win32::ownFile(CreateFileW(extendedLength(path).c_str(), 0,
                                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!dir) return std::string();
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(dir.get(), &info)) return std::string();
    return std::to_string(info.dwVolumeSerialNumber) + ":" + std::to_string(info.nFileIndexHigh) + ":" +
           std::to_string(info.nFileIndexLow);
}

bool isRelativePath(const std::wstring& path) {
    if (path.empty() || path[0] == L'\\' || path[0] == L'/') return false;
    // "C:\x" is absolute; "C:x" is relative to drive C's own current folder,
    // which no home can stand for.
    const bool letter = (path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z');
    return !(letter && path.size() >= 2 && path[1] == L':');
}

bool existsLiterally(const std::wstring& path) {
    // Windows file names cannot hold '*' or '?': such a path names nothing.
    if (path.empty() || hasNul(path) || path.find_first_of(L"*?") != std::wstring::npos) return false;
    return GetFileAttributesW(extendedLength(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace tovik::platform
