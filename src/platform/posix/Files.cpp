/*
 * Answers file system queries and reads on POSIX paths. Each wide-character path is converted to
 * UTF-8 before the system call, and failures come back as false, an empty string or
 * FileRead::NotOpened. DirectorySearch keeps an open directory stream between calls to next. next
 * skips "." and "..", and falls back to stat when an entry's type is a link or unknown.
 * readRegularFile and appendToFile both refuse anything that is not a regular file.
 */
#include <dirent.h>
#include <fcntl.h>
#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Files.h"
#include "platform/posix/RegularFile.h"
#include "platform/posix/Utf8.h"

namespace tovik::platform {

using posix::FileDescriptor;

bool pathExists(const std::wstring& path) {
    if (path.empty()) return false;
    const std::string narrow = posix::toUtf8(path);
    // A path containing * or ? is treated as a glob pattern and exists when at least one path
    // matches it. Any other path goes to lstat, so a dangling link still counts as existing.
    if (path.find_first_of(L"*?") != std::wstring::npos) {
        glob_t matches{};
        const int result = glob(narrow.c_str(), GLOB_NOSORT, nullptr, &matches);
        const bool found = result == 0 && matches.gl_pathc > 0;
        globfree(&matches);
        return found;
    }
    struct stat info {};
    return lstat(narrow.c_str(), &info) == 0;
}

FileRead readRegularFile(const std::wstring& path, std::uint64_t maxBytes, std::string& bytes) {
    bytes.clear();
    struct stat info {};
    FileDescriptor fd(posix::openRegularFile(posix::toUtf8(path), info));
    if (fd.get() < 0) return FileRead::NotOpened;
    // The size is checked before any byte is read, so an oversized file costs no reading.
    if (static_cast<std::uint64_t>(info.st_size) > maxBytes) return FileRead::TooLarge;
    std::string read;
    read.reserve(static_cast<std::size_t>(info.st_size));
    // Reads in 64 KiB chunks into a stack buffer until end of file.
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) continue;
            return FileRead::NotOpened;
        }
        if (count == 0) break;
        read.append(buffer, static_cast<std::size_t>(count));
        // A file that grows while it is read stops at the limit all the same.
        if (read.size() > maxBytes) return FileRead::TooLarge;
    }
    bytes.swap(read);
    return FileRead::Read;
}

bool appendToFile(const std::wstring& path, const std::string& bytes) {
    const std::string name = posix::toUtf8(path);
    // Something there that is no regular file (a pipe, a device) is not opened
    // at all; what was opened is looked at again.
    struct stat info {};
    // The stat before the open follows links, and the fstat after the open checks what was
    // actually opened, in case the path changed in between.
    if (stat(name.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return false;
    FileDescriptor fd(open(name.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
    if (fd.get() < 0) return false;
    if (fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = write(fd.get(), bytes.data() + written, bytes.size() - written);
        if (count < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        written += static_cast<std::size_t>(count);
    }
    return true;
}

struct DirectorySearch::Impl {
    DIR* dir = nullptr;
    std::string path;
    ~Impl() {
        if (dir) closedir(dir);
    }
};

DirectorySearch::DirectorySearch(const std::wstring& directory) : m_impl(std::make_unique<Impl>()) {
    m_impl->path = posix::toUtf8(directory);
    // An empty directory name reads the working folder.
    m_impl->dir = opendir(m_impl->path.empty() ? "." : m_impl->path.c_str());
}

DirectorySearch::~DirectorySearch() = default;

bool DirectorySearch::isOpen() const { return m_impl->dir != nullptr; }

bool DirectorySearch::next(DirectoryEntry& entry) {
    if (!m_impl->dir) return false;
    const dirent* found;
    do found = readdir(m_impl->dir);
    while (found && (std::strcmp(found->d_name, ".") == 0 || std::strcmp(found->d_name, "..") == 0));
    if (!found) return false;
    entry.name = posix::fromUtf8(found->d_name);
    bool isDirectory = found->d_type == DT_DIR;
    if (found->d_type == DT_LNK || found->d_type == DT_UNKNOWN) {
        struct stat info {};
        // The folder path and the entry name are joined with no separator. The stat finds the
        // entry only when the folder text ends in '/' or is empty, in which case the name is
        // relative to the working folder.
        isDirectory = stat((m_impl->path + found->d_name).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }
    entry.isDirectory = isDirectory;
    return true;
}

std::string directoryIdentity(const std::wstring& path) {
    struct stat info {};
    if (stat(posix::toUtf8(path).c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::string();
    // The identity is "device:inode", for example "2049:131073". Two paths that name the same
    // folder give the same text, and anything that is not a folder gives an empty string.
    return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

// An empty path counts as not relative.
bool isRelativePath(const std::wstring& path) { return !path.empty() && path[0] != L'/'; }

bool existsLiterally(const std::wstring& path) {
    struct stat info {};
    return !path.empty() && lstat(posix::toUtf8(path).c_str(), &info) == 0;
}

}  // namespace tovik::platform
