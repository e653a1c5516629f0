#include "platform/win32/OutputPipe.h"

#include <windows.h>

namespace tovik::platform {

std::unique_ptr<OutputPipe> OutputPipe::create(unsigned long& error) {
    // The write end is inheritable, so that programs the Java program starts
    // write to it; the read end stays the launcher's own.
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 64 * 1024)) {
        error = GetLastError();
        return nullptr;
    }
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    auto impl = std::make_unique<Impl>();
    impl->readEnd = win32::ownFile(readEnd);
    impl->writeEnd = win32::ownFile(writeEnd);
    error = 0;
    return std::unique_ptr<OutputPipe>(new OutputPipe(std::move(impl)));
}

OutputPipe::OutputPipe(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

OutputPipe::~OutputPipe() = default;

std::size_t OutputPipe::read(char* buffer, std::size_t size) {
    const DWORD wanted = size > 0x10000000 ? 0x10000000 : static_cast<DWORD>(size);
    for (;;) {
        DWORD count = 0;
        // ERROR_BROKEN_PIPE: every write end is closed. A write of no bytes
        // reads as none, and is not the end.
        if (!ReadFile(m_impl->readEnd.get(), buffer, wanted, &count, nullptr)) return 0;
        if (count > 0 || size == 0) return count;
    }
}

bool OutputPipe::write(const char* bytes, std::size_t count) {
    while (count > 0) {
        if (!m_impl->writeEnd) return false;
        DWORD written = 0;
        const DWORD chunk = count > 0x10000000 ? 0x10000000 : static_cast<DWORD>(count);
        if (!WriteFile(m_impl->writeEnd.get(), bytes, chunk, &written, nullptr)) return false;
        bytes += written;
        count -= written;
    }
    return true;
}

void OutputPipe::closeWriteEnd() { m_impl->writeEnd.reset(); }

}  // namespace tovik::platform
