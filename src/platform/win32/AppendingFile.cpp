/*
 * Opens or creates a disk file on Windows for appending only, and writes bytes to its end. open
 * reports the current size and first closes any file held before, so a failed open leaves nothing
 * open.
 */
#include "platform/AppendingFile.h"

#include <windows.h>

#include "platform/win32/Handles.h"
#include "platform/win32/LongPaths.h"

namespace tovik::platform {

struct AppendingFile::Impl {
    win32::FileHandle file;
};

AppendingFile::AppendingFile() : m_impl(std::make_unique<Impl>()) {}
AppendingFile::~AppendingFile() = default;

bool AppendingFile::open(const std::wstring& path, std::uint64_t& size) {
    close();
    if (win32::hasNul(path)) return false;
    // Not inherited: the programs the service starts write to its pipes.
    win32::FileHandle file = win32::ownFile(
        CreateFileW(win32::extendedLength(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    // Pipes, consoles and other devices are refused; only disk files pass.
    if (!file || GetFileType(file.get()) != FILE_TYPE_DISK) return false;
    LARGE_INTEGER length{};
    if (!GetFileSizeEx(file.get(), &length)) return false;
    size = static_cast<std::uint64_t>(length.QuadPart);
    m_impl->file = std::move(file);
    return true;
}

bool AppendingFile::write(const char* bytes, std::size_t count) {
    if (!m_impl->file) return false;
    while (count > 0) {
        // WriteFile takes a DWORD count, so larger writes go in pieces of 1 GiB (0x40000000
        // bytes). A write that reports zero bytes stops the loop instead of spinning.
        const DWORD chunk = count > 0x40000000 ? 0x40000000 : static_cast<DWORD>(count);
        DWORD written = 0;
        if (!WriteFile(m_impl->file.get(), bytes, chunk, &written, nullptr) || written == 0) return false;
        bytes += written;
        count -= written;
    }
    return true;
}

void AppendingFile::close() { m_impl->file.reset(); }

}  // namespace tovik::platform
