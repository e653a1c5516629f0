#include <dirent.h>
#include <fcntl.h>
#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/posix/Utf8.h"

namespace tovik::platform {
namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0) close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

}  // namespace

bool pathExists(const std::wstring& path) {
    if (path.empty()) return false;
    const std::string narrow = posix::toUtf8(path);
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

bool readFileBytes(const std::wstring& path, std::string& bytes) {
    FileDescriptor fd(open(posix::toUtf8(path).c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return false;
    struct stat info {};
    if (fstat(fd.get(), &info) != 0 || S_ISDIR(info.st_mode)) return false;
    bytes.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t count = read(fd.get(), buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (count == 0) return true;
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
}

bool appendToFile(const std::wstring& path, const std::string& bytes) {
    FileDescriptor fd(open(posix::toUtf8(path).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666));
    if (fd.get() < 0) return false;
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
    m_impl->dir = opendir(m_impl->path.empty() ? "." : m_impl->path.c_str());
}

DirectorySearch::~DirectorySearch() = default;

bool DirectorySearch::isOpen() const { return m_impl->dir != nullptr; }

bool DirectorySearch::next(DirectoryEntry& entry) {
    if (!m_impl->dir) return false;
    const dirent* found = readdir(m_impl->dir);
    if (!found) return false;
    entry.name = posix::fromUtf8(found->d_name);
    bool isDirectory = found->d_type == DT_DIR;
    if (found->d_type == DT_LNK || found->d_type == DT_UNKNOWN) {
        struct stat info {};
        isDirectory = stat((m_impl->path + found->d_name).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }
    entry.isDirectory = isDirectory;
    return true;
}

std::string directoryIdentity(const std::wstring& path) {
    struct stat info {};
    if (stat(posix::toUtf8(path).c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::string();
    return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

}  // namespace tovik::platform

namespace tovik::platform {

bool isAbsolutePath(const std::wstring& path) { return !path.empty() && path[0] == L'/'; }

}  // namespace tovik::platform

namespace tovik::platform {

bool existsLiterally(const std::wstring& path) {
    struct stat info {};
    return !path.empty() && lstat(posix::toUtf8(path).c_str(), &info) == 0;
}

}  // namespace tovik::platform
