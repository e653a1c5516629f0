/*
 * Keeps one file descriptor open for appending. open first closes any earlier descriptor, then
 * opens or creates the file and reports its current size, and it refuses anything that is not a
 * regular file. write loops until every byte is written, and the destructor calls close.
 */
#include "platform/AppendingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/Utf8.h"

namespace tovik::platform {

struct AppendingFile::Impl {
    int fd = -1;
};

AppendingFile::AppendingFile() : m_impl(std::make_unique<Impl>()) {}
AppendingFile::~AppendingFile() { close(); }

bool AppendingFile::open(const std::wstring& path, std::uint64_t& size) {
    close();
    const std::string name = posix::toUtf8(path);
    if (name.find('\0') != std::string::npos) return false;
    // O_APPEND puts each write at the current end of the file. O_NONBLOCK keeps a FIFO at the path
    // from blocking the open, and the regular-file check below then refuses it.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    m_impl->fd = fd;
    size = static_cast<std::uint64_t>(info.st_size);
    return true;
}

bool AppendingFile::write(const char* bytes, std::size_t count) {
    if (m_impl->fd < 0) return false;
    while (count > 0) {
        const ssize_t written = ::write(m_impl->fd, bytes, count);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A write that reports zero bytes counts as a failure, so the loop cannot spin without
        // making progress.
        if (written == 0) return false;
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}

void AppendingFile::close() {
    if (m_impl->fd >= 0) ::close(m_impl->fd);
    m_impl->fd = -1;
}

}  // namespace tovik::platform
