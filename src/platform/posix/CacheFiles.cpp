// The startup cache's folder and files on POSIX systems.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Files.h"
#include "platform/posix/Utf8.h"
#include "platform/Process.h"

namespace tovik::platform {

// For example, with XDG_CACHE_HOME unset and HOME "/home/u/", the trailing slash goes and the
// result is "/home/u/.cache/tovik". HOME "/" gives "/.cache/tovik", and a relative or missing HOME
// gives an empty string.
std::wstring defaultStartupCacheFolder() {
    // As the XDG base directories say: $XDG_CACHE_HOME when it is an absolute
    // path, else ~/.cache.
    std::wstring base;
    if (!getEnvironment(L"XDG_CACHE_HOME", base) || base.empty() || base[0] != L'/') {
        std::wstring home;
        if (!getEnvironment(L"HOME", home) || home.empty() || home[0] != L'/') return std::wstring();
        while (home.size() > 1 && home.back() == L'/') home.pop_back();
        base = (home == L"/" ? std::wstring() : home) + L"/.cache";
    }
    while (base.size() > 1 && base.back() == L'/') base.pop_back();
    return (base == L"/" ? std::wstring() : base) + L"/tovik";
}

FileStamp fileStamp(const std::wstring& path) {
    FileStamp stamp;
    struct stat info {};
    if (path.empty() || stat(posix::toUtf8(path).c_str(), &info) != 0) return stamp;
    stamp.exists = true;
    stamp.isDirectory = S_ISDIR(info.st_mode);
    stamp.size = static_cast<std::uint64_t>(info.st_size);
    // The time is in nanoseconds since the epoch. For example, 2 seconds and 5 nanoseconds become
    // 2000000005.
    stamp.modified = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
    return stamp;
}

// Works by recursing on the parent first. For "/a/b/", last points at 'b' and parentEnd is 2, so
// "/a" is made first. For "/a", parentEnd is 0, which stops the recursion at the root.
bool createFolders(const std::wstring& path) {
    if (path.empty()) return false;
    const std::string narrow = posix::toUtf8(path);
    struct stat info {};
    if (stat(narrow.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
    // The folders above it first, each left as it is when it exists.
    const std::size_t last = path.find_last_not_of(L'/');
    if (last == std::wstring::npos) return false;
    const std::size_t parentEnd = path.rfind(L'/', last);
    if (parentEnd != std::wstring::npos && parentEnd > 0 && !createFolders(path.substr(0, parentEnd))) return false;
    if (mkdir(narrow.c_str(), 0777) == 0) return true;
    // Another process may have made it meanwhile.
    return errno == EEXIST && stat(narrow.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool createNewFile(const std::wstring& path) {
    const int fd = open(posix::toUtf8(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    close(fd);
    return true;
}

bool renameFile(const std::wstring& from, const std::wstring& to) {
    return rename(posix::toUtf8(from).c_str(), posix::toUtf8(to).c_str()) == 0;
}

bool copyFilePermissions(const std::wstring& from, const std::wstring& to) {
    struct stat source {};
    if (stat(posix::toUtf8(from).c_str(), &source) != 0) return false;
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
    // file-type bits that chmod does not take.
    return chmod(posix::toUtf8(to).c_str(), source.st_mode & 07777) == 0;
}

// A file that is already missing counts as removed.
bool removeFile(const std::wstring& path) { return unlink(posix::toUtf8(path).c_str()) == 0 || errno == ENOENT; }

bool freeBytes(const std::wstring& folder, std::uint64_t& bytes) {
    struct statvfs info {};
    if (statvfs(posix::toUtf8(folder).c_str(), &info) != 0) return false;
    // f_bavail counts the blocks available to unprivileged users, measured in units of f_frsize.
    bytes = static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
    return true;
}

bool processRunning(unsigned long pid) {
    // Zero is refused, and so is any value that would turn negative as a pid_t, because kill reads
    // those as process groups rather than as one process.
    if (pid == 0 || pid > 0x7FFFFFFFUL) return false;
    // A process of another user answers EPERM, and runs all the same.
    return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace tovik::platform
