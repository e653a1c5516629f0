// Files opened for reading on Windows only when they are files on a disk: a
// pipe, a console or a device is never read from.
#pragma once

#include <windows.h>

#include <string>

#include "platform/win32/Handles.h"
#include "platform/win32/LongPaths.h"

namespace tovik::platform::win32 {

// Opens a file for reading, shared with other programs for reading, writing
// and deletion; null when it cannot be opened, for a name with a NUL, and for
// anything that is not a file on a disk. Without FILE_FLAG_BACKUP_SEMANTICS a
// folder cannot be opened; opening a pipe or a device ("NUL", "COM1",
// "\\.\pipe\...") does not wait, and what was opened is looked at before use.
inline FileHandle openRegularFile(const std::wstring& path) {
    if (path.empty() || hasNul(path)) return nullptr;
    FileHandle file = ownFile(CreateFileW(extendedLength(path).c_str(), GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file || GetFileType(file.get()) != FILE_TYPE_DISK) return nullptr;
    return file;
}

}  // namespace tovik::platform::win32
