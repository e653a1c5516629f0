// The startup cache's folder and files on Windows.
#include <windows.h>
#include <shlobj.h>

#include <vector>

#include "platform/Files.h"
#include "platform/Process.h"
#include "platform/win32/Handles.h"
#include "platform/win32/LongPaths.h"

namespace tovik::platform {

using win32::extendedLength;
using win32::hasNul;

namespace {


bool isFolder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(extendedLength(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// "C:", "C:\", "\\server\share" and the like: nothing to create.
bool isRoot(const std::wstring& path) {
    if (path.size() <= 3 && path.size() >= 2 && path[1] == L':') return true;
    if (path.size() > 2 && isSeparator(path[0]) && isSeparator(path[1])) {
        std::size_t separators = 0;
        for (std::size_t i = 2; i < path.size(); ++i)
            if (isSeparator(path[i]) && i + 1 < path.size()) ++separators;
        return separators <= 1;
    }
    return path.empty() || (path.size() == 1 && isSeparator(path[0]));
}

}  // namespace

std::wstring defaultStartupCacheFolder() {
    std::wstring base;
    if (!getEnvironment(L"LOCALAPPDATA", base) || base.empty()) {
        wchar_t buffer[MAX_PATH] = {};
        if (SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, buffer) != S_OK) return std::wstring();
        base = buffer;
    }
    if (base.empty()) return std::wstring();
    while (base.size() > 3 && isSeparator(base.back())) base.pop_back();
    if (!isSeparator(base.back())) base += L'\\';
    return base + L"Tovik\\cache";
}

FileStamp fileStamp(const std::wstring& path) {
    FileStamp stamp;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (path.empty() || hasNul(path) || !GetFileAttributesExW(extendedLength(path).c_str(), GetFileExInfoStandard, &data))
        return stamp;
    stamp.exists = true;
    stamp.isDirectory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    stamp.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    stamp.modified = static_cast<std::int64_t>((static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                                               data.ftLastWriteTime.dwLowDateTime);
    return stamp;
}

bool createFolders(const std::wstring& path) {
    if (path.empty() || hasNul(path)) return false;
    if (isFolder(path)) return true;
    std::size_t end = path.size();
    while (end > 0 && isSeparator(path[end - 1])) --end;
    std::size_t parentEnd = end;
    while (parentEnd > 0 && !isSeparator(path[parentEnd - 1])) --parentEnd;
    if (parentEnd > 0) {
        const std::wstring parent = path.substr(0, parentEnd);
        if (!isRoot(parent) && !createFolders(parent)) return false;
    }
    if (CreateDirectoryW(extendedLength(path).c_str(), nullptr)) return true;
    // Another process may have made it meanwhile.
    return GetLastError() == ERROR_ALREADY_EXISTS && isFolder(path);
}

bool createNewFile(const std::wstring& path) {
    if (hasNul(path)) return false;
    win32::FileHandle file = win32::ownFile(CreateFileW(extendedLength(path).c_str(), GENERIC_WRITE,
                                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    return file != nullptr;
}

// A new file takes the folder's permissions, as a copy made by hand does.
bool copyFilePermissions(const std::wstring&, const std::wstring&) { return true; }

bool renameFile(const std::wstring& from, const std::wstring& to) {
    if (hasNul(from) || hasNul(to)) return false;
    const std::wstring target = extendedLength(to);
    if (MoveFileExW(extendedLength(from).c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    // A read-only file (the JVM makes its archives so) is not replaced.
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) == 0) return false;
    SetFileAttributesW(target.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    return MoveFileExW(extendedLength(from).c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

bool removeFile(const std::wstring& path) {
    if (hasNul(path)) return false;
    const std::wstring name = extendedLength(path);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return GetLastError() == ERROR_FILE_NOT_FOUND;
    if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(name.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    return DeleteFileW(name.c_str()) != 0;
}

bool freeBytes(const std::wstring& folder, std::uint64_t& bytes) {
    ULARGE_INTEGER available{};
    if (hasNul(folder) || !GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr)) return false;
    bytes = available.QuadPart;
    return true;
}

bool processRunning(unsigned long pid) {
    if (pid == 0) return false;
    win32::FileHandle process =
        win32::ownFile(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid)));
    if (!process) return GetLastError() == ERROR_ACCESS_DENIED;
    return WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
}

}  // namespace tovik::platform
