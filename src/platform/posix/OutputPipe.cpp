/*
 * Wraps a POSIX pipe whose write end is meant for other writers, such as descriptors 1 and 2 after
 * ServiceHost::redirectOutput, while the launcher reads the other end. The write end can be closed
 * early so the reader sees end of file, and the destructor closes whatever is still open.
 */
#include "platform/posix/OutputPipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace tovik::platform {

std::unique_ptr<OutputPipe> OutputPipe::create(unsigned long& error) {
    int ends[2];
    if (pipe(ends) != 0) {
        error = static_cast<unsigned long>(errno);
        return nullptr;
    }
    // The read end stays the launcher's own.
    fcntl(ends[0], F_SETFD, FD_CLOEXEC);
    auto impl = std::make_unique<Impl>();
    impl->readEnd = ends[0];
    impl->writeEnd = ends[1];
    error = 0;
    return std::unique_ptr<OutputPipe>(new OutputPipe(std::move(impl)));
}

OutputPipe::OutputPipe(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

OutputPipe::~OutputPipe() {
    closeWriteEnd();
    if (m_impl->readEnd >= 0) close(m_impl->readEnd);
}

std::size_t OutputPipe::read(char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t count = ::read(m_impl->readEnd, buffer, size);
        if (count >= 0) return static_cast<std::size_t>(count);
        // Zero means either end of file or a failure other than an interrupted call, so a caller
        // cannot tell the two apart.
        if (errno != EINTR) return 0;
    }
}

bool OutputPipe::write(const char* bytes, std::size_t count) {
    while (count > 0) {
        // Once closeWriteEnd has run, any remaining bytes are refused.
        if (m_impl->writeEnd < 0) return false;
        const ssize_t written = ::write(m_impl->writeEnd, bytes, count);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}

void OutputPipe::closeWriteEnd() {
    if (m_impl->writeEnd >= 0) close(m_impl->writeEnd);
    m_impl->writeEnd = -1;
}

}  // namespace tovik::platform
