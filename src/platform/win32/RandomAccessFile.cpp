/*
 * Reads byte ranges of a file on a disk at given offsets, keeping the handle and the size measured
 * when open succeeded. open must come first; readAt refuses ranges past that size and yields the
 * whole count or nothing.
 */
#include <windows.h>

#include <vector>

#include "platform/Files.h"
#include "platform/win32/Handles.h"
#include "platform/win32/RegularFile.h"

namespace tovik::platform {

namespace {

// ReadFile takes a 32-bit count; larger reads go in pieces of this size.
constexpr DWORD kMaxReadPiece = 1u << 30;

}  // namespace

struct RandomAccessFile::Impl {
    win32::FileHandle file;
    std::uint64_t size = 0;
};

RandomAccessFile::RandomAccessFile() : m_impl(std::make_unique<Impl>()) {}

RandomAccessFile::~RandomAccessFile() = default;

bool RandomAccessFile::open(const std::wstring& path) {
    // A failed open leaves the object closed rather than still holding the previous file.
    m_impl->file.reset();
    m_impl->size = 0;
    win32::FileHandle file = win32::openRegularFile(path);
    if (!file) return false;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.get(), &size) || size.QuadPart < 0) return false;
    m_impl->file = std::move(file);
    m_impl->size = static_cast<std::uint64_t>(size.QuadPart);
    return true;
}

bool RandomAccessFile::isOpen() const { return m_impl->file != nullptr; }

std::uint64_t RandomAccessFile::size() const { return m_impl->size; }

bool RandomAccessFile::readAt(std::uint64_t offset, std::size_t count, std::string& bytes) {
    bytes.clear();
    // Written as count > size - offset so the sum cannot overflow: offset 10 and count 5 on a
    // 12-byte file is refused, since 5 > 2.
    if (!m_impl->file || offset > m_impl->size || count > m_impl->size - offset) return false;
    bytes.resize(count);
    std::size_t done = 0;
    while (done < count) {
        const std::uint64_t at = offset + done;
        // Each piece carries its own 64-bit position, split into low and high halves, so every
        // read starts exactly where the last one ended.
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        const std::size_t left = count - done;
        const DWORD piece = left < kMaxReadPiece ? static_cast<DWORD>(left) : kMaxReadPiece;
        DWORD got = 0;
        if (!ReadFile(m_impl->file.get(), &bytes[done], piece, &got, &where) || got == 0) {
            // An error, or the file became shorter since it was opened.
            bytes.clear();
            return false;
        }
        done += got;
    }
    return true;
}

}  // namespace tovik::platform
