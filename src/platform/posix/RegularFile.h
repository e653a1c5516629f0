// Files opened for reading on Linux only when they are regular files: a pipe is
// never waited for and a device never opened.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace tovik::platform::posix {

// Closes its descriptor.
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

inline bool isRegularFile(const std::string& name) {
    struct stat info {};
    return stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Opens `name` read-only when it is a regular file (links followed); -1
// otherwise, and for a name with a NUL, which would cut it short and name
// another file. The type is looked at before opening, and again on what was
// opened, as the name may have been replaced in between. The descriptor stays
// non-blocking: a regular file that has nothing to give at once (as some files
// of /proc) fails a read instead of waiting.
inline int openRegularFile(const std::string& name, struct stat& info) {
    if (name.find('\0') != std::string::npos || !isRegularFile(name)) return -1;
    int fd;
    do fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace tovik::platform::posix
