// Files and folders: reading, listing, writing, renaming, and what the
// system's paths look like.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace tovik::platform {

#ifdef _WIN32
inline constexpr wchar_t kDirSeparator = L'\\';
inline constexpr wchar_t kPathListSeparator = L';';
// File names compare without regard to letter case.
inline constexpr bool kPathsIgnoreCase = true;
// How a text file ends its lines.
inline constexpr const char* kLineBreak = "\r\n";
#else
inline constexpr wchar_t kDirSeparator = L'/';
inline constexpr wchar_t kPathListSeparator = L':';
inline constexpr bool kPathsIgnoreCase = false;
inline constexpr const char* kLineBreak = "\n";
#endif

// True when a search for the path finds at least one entry: an existing file or
// folder, or a wildcard pattern with a match.
bool pathExists(const std::wstring& path);

// True when a file or folder of exactly this name exists; '*' and '?' are
// taken literally.
bool existsLiterally(const std::wstring& path);

enum class FileRead {
    Read,       // the whole file is in `bytes`
    NotOpened,  // missing, a folder, a pipe, a device, or a read failed
    TooLarge,   // more than the limit; `bytes` is empty
};

// Reads a whole regular file of at most `maxBytes` bytes, sharing it with other
// programs. Only a regular file is opened for reading, and opening never
// waits: a pipe or a device is refused without a byte read from it.
FileRead readRegularFile(const std::wstring& path, std::uint64_t maxBytes, std::string& bytes);

// Reads a whole regular file of any size (readRegularFile without a limit).
inline bool readFileBytes(const std::wstring& path, std::string& bytes) {
    return readRegularFile(path, UINT64_MAX, bytes) == FileRead::Read;
}

// A regular file opened read-only for reads at any offset. Closes itself.
class RandomAccessFile {
public:
    RandomAccessFile();
    ~RandomAccessFile();
    RandomAccessFile(const RandomAccessFile&) = delete;
    RandomAccessFile& operator=(const RandomAccessFile&) = delete;

    // Opens the file, sharing it with other programs for reading, writing and
    // deletion, and closes the one opened before. False when it cannot be opened
    // or is not a regular file (a folder, a pipe, a device); opening never waits
    // for a writer.
    bool open(const std::wstring& path);
    bool isOpen() const;
    // The size of the file when it was opened; 0 when none is open.
    std::uint64_t size() const;
    // Puts exactly `count` bytes from `offset` into `bytes`. False, with `bytes`
    // empty, when fewer are there (by the size when opened) or the read fails.
    bool readAt(std::uint64_t offset, std::size_t count, std::string& bytes);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// True when `path` is taken from the current folder: not empty, not beginning
// at a root ("/"; on Windows "C:\", "\\server\share", "\" or "/") and, on
// Windows, not naming a drive ("C:file" is taken from drive C's own folder).
bool isRelativePath(const std::wstring& path);

// Appends bytes to a file, creating it when missing and sharing it with other
// programs. False when it cannot be opened, is not a regular file (a pipe, a
// device) or cannot be written; opening never waits.
bool appendToFile(const std::wstring& path, const std::string& bytes);

struct DirectoryEntry {
    std::wstring name;
    bool isDirectory = false;
};

// One directory listing, in the order the file system returns it, without the
// "." and ".." entries that the systems report. Closes itself.
class DirectorySearch {
public:
    // `directory` ends with a separator; the listing is of "directory*".
    explicit DirectorySearch(const std::wstring& directory);
    ~DirectorySearch();
    DirectorySearch(const DirectorySearch&) = delete;
    DirectorySearch& operator=(const DirectorySearch&) = delete;

    bool isOpen() const;
    bool next(DirectoryEntry& entry);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Identity of the folder a path reaches (links followed): equal for two paths
// that reach the same folder. Empty when the folder cannot be opened.
std::string directoryIdentity(const std::wstring& path);

// The folder that holds the launcher's class-data caches unless the
// configuration names one: %LOCALAPPDATA%\Tovik\cache on Windows,
// ${XDG_CACHE_HOME:-~/.cache}/tovik elsewhere. Empty when the system names no
// such place.
std::wstring defaultStartupCacheFolder();

// What a path names now, links followed.
struct FileStamp {
    bool exists = false;
    bool isDirectory = false;
    std::uint64_t size = 0;
    // The last modification, as finely as the system keeps it: nanoseconds
    // since 1970 on POSIX systems, 100-nanosecond units since 1601 on Windows.
    std::int64_t modified = 0;
};
FileStamp fileStamp(const std::wstring& path);

// Creates the folder and every missing folder above it. True when it exists
// as a folder afterwards.
bool createFolders(const std::wstring& path);
// Creates an empty file that does not exist yet; false when it exists or
// cannot be made (a folder that cannot be written).
bool createNewFile(const std::wstring& path);
// Renames a file within its file system; an existing `to` is replaced in the
// same step, so that another process sees the old file or the new one, never
// a part.
bool renameFile(const std::wstring& from, const std::wstring& to);
// Gives `to` the access permissions of `from` (Linux: the mode bits, the
// execute bits among them; Windows keeps what the folder gives). False when
// `from` cannot be read or `to` cannot be changed.
bool copyFilePermissions(const std::wstring& from, const std::wstring& to);
// Deletes a file, also one marked read-only. False when it stays.
bool removeFile(const std::wstring& path);
// The bytes this user may still write on the folder's file system; false when
// the system does not say.
bool freeBytes(const std::wstring& folder, std::uint64_t& bytes);

}  // namespace tovik::platform
