// The JVM's output, handed to the launcher by the JVM's "vfprintf" hook, made
// into text and written where the JVM writes it without the hook: straight to
// the stream's file descriptor, unbuffered.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/JvmOutput.h"

namespace tovik::platform {

std::string formatJvmOutput(const char* format, va_list args) {
    if (!format) return std::string();
    char small[512];
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (length < 0) return std::string();
    if (static_cast<std::size_t>(length) < sizeof small) return std::string(small, static_cast<std::size_t>(length));
    std::vector<char> large(static_cast<std::size_t>(length) + 1);
    va_copy(copy, args);
    std::vsnprintf(large.data(), large.size(), format, copy);
    va_end(copy);
    return std::string(large.data(), static_cast<std::size_t>(length));
}

void writeJvmOutput(void* stream, const std::string& text) {
    if (!stream) return;
    const int fd = fileno(static_cast<std::FILE*>(stream));
    if (fd < 0) return;
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t count = ::write(fd, text.data() + written, text.size() - written);
        if (count < 0) {
            if (errno == EINTR) continue;
            return;
        }
        written += static_cast<std::size_t>(count);
    }
}

}  // namespace tovik::platform
