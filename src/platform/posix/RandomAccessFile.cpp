/*
 * Reads byte ranges at given offsets from a regular file opened through openRegularFile, using
 * pread so no shared file position is kept. The size is taken once, at opening, and bounds every
 * later read.
 */
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Files.h"
#include "platform/posix/RegularFile.h"
#include "platform/posix/Utf8.h"

namespace tovik::platform {

struct RandomAccessFile::Impl {
    int fd = -1;
    std::uint64_t size = 0;

    void close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
        size = 0;
    }
    ~Impl() { close(); }
};

RandomAccessFile::RandomAccessFile() : m_impl(std::make_unique<Impl>()) {}

RandomAccessFile::~RandomAccessFile() = default;

bool RandomAccessFile::open(const std::wstring& path) {
    m_impl->close();
    struct stat info {};
    const int fd = path.empty() ? -1 : posix::openRegularFile(posix::toUtf8(path), info);
    if (fd < 0) return false;
    m_impl->fd = fd;
    m_impl->size = static_cast<std::uint64_t>(info.st_size);
    return true;
}

bool RandomAccessFile::isOpen() const { return m_impl->fd >= 0; }

std::uint64_t RandomAccessFile::size() const { return m_impl->size; }

bool RandomAccessFile::readAt(std::uint64_t offset, std::size_t count, std::string& bytes) {
    bytes.clear();
    // Written as count > size - offset so the check cannot overflow: with size 100, offset 90
    // allows counts up to 10, and offset 101 fails at once.
    if (m_impl->fd < 0 || offset > m_impl->size || count > m_impl->size - offset) return false;
    bytes.resize(count);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = pread(m_impl->fd, &bytes[done], count - done, static_cast<off_t>(offset + done));
        // On the non-blocking descriptor a read that would wait fails instead, and that failure
        // also ends the read with false.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            // An error, or the file became shorter since it was opened.
            bytes.clear();
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace tovik::platform
