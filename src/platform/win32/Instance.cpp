// One instance per user on Windows: a named pipe whose name holds the user's
// SID and the logon session, created with the first-instance flag (of two
// processes that create it at once, one gets it), closed to remote clients
// and, by its security descriptor, to every other user.
#include <windows.h>
#include <sddl.h>

#include <utility>

#include "platform/DecimalText.h"
#include "platform/InstanceChannel.h"
#include "platform/win32/Handles.h"

namespace tovik::platform {
namespace {

#ifndef PIPE_REJECT_REMOTE_CLIENTS
#define PIPE_REJECT_REMOTE_CLIENTS 0x00000008
#endif

constexpr DWORD kBufferBytes = 4096;
// How long the owner waits for a peer to read its answer and go before the
// pipe is made free for the next one (a disconnect drops unread bytes).
constexpr DWORD kDrainMs = 1000;

ULONGLONG deadlineIn(unsigned milliseconds) { return GetTickCount64() + milliseconds; }

DWORD leftUntil(ULONGLONG deadline) {
    const ULONGLONG now = GetTickCount64();
    return now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
}

// The user's SID as text ("S-1-5-21-..."); empty when the token says none.
std::wstring userSid() {
    HANDLE opened = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &opened)) return std::wstring();
    win32::FileHandle token(opened);
    DWORD size = 0;
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    if (size == 0) return std::wstring();
    std::string buffer(size, '\0');
    if (!GetTokenInformation(token.get(), TokenUser, &buffer[0], size, &size)) return std::wstring();
    LPWSTR text = nullptr;
    if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(&buffer[0])->User.Sid, &text)) return std::wstring();
    win32::LocalMemory owned(text);
    return text;
}

std::wstring pipeName(const std::wstring& sid, const std::wstring& key) {
    DWORD session = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &session);
    return L"\\\\.\\pipe\\Tovik-" + sid + L"-" + decimalText(session) + L"-" + key;
}

// An overlapped operation's event and record.
struct PendingIo {
    PendingIo() : event(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~PendingIo() {
        if (event) CloseHandle(event);
    }
    PendingIo(const PendingIo&) = delete;
    PendingIo& operator=(const PendingIo&) = delete;
    OVERLAPPED* fresh() {
        ZeroMemory(&overlapped, sizeof overlapped);
        ResetEvent(event);
        overlapped.hEvent = event;
        return &overlapped;
    }
    HANDLE event;
    OVERLAPPED overlapped{};
};

// Finishes an overlapped read or write that `started` began: the bytes it
// moved, or false when it failed or the time ran out (then it is cancelled
// and waited for, so that its buffer may go).
bool finish(HANDLE handle, PendingIo& io, BOOL started, DWORD milliseconds, DWORD& moved) {
    if (!started && GetLastError() != ERROR_IO_PENDING) return false;
    if (!started && WaitForSingleObject(io.event, milliseconds) != WAIT_OBJECT_0) {
        CancelIo(handle);
        GetOverlappedResult(handle, &io.overlapped, &moved, TRUE);
        return false;
    }
    return GetOverlappedResult(handle, &io.overlapped, &moved, FALSE) != 0;
}

}  // namespace

struct InstanceConnection::Impl {
    HANDLE pipe = nullptr;
    // The client's own handle; the owner's connections borrow its one pipe.
    win32::FileHandle owned;
    bool ownerSide = false;
    PendingIo io;
};

struct InstanceChannel::Impl {
    std::wstring name;
    win32::FileHandle pipe;
    PendingIo connect;
    bool connecting = false;
};

InstanceConnection::InstanceConnection(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

InstanceConnection::~InstanceConnection() {
    if (!m_impl->ownerSide) return;
    // The peer reads the answer and closes its end; then the pipe is free.
    char byte = 0;
    DWORD moved = 0;
    const ULONGLONG deadline = deadlineIn(kDrainMs);
    while (leftUntil(deadline) > 0) {
        const BOOL started = ReadFile(m_impl->pipe, &byte, 1, nullptr, m_impl->io.fresh());
        if (!finish(m_impl->pipe, m_impl->io, started, leftUntil(deadline), moved)) break;
    }
    DisconnectNamedPipe(m_impl->pipe);
}

bool InstanceConnection::send(const std::string& bytes, unsigned milliseconds) {
    const ULONGLONG deadline = deadlineIn(milliseconds);
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const DWORD chunk = static_cast<DWORD>(bytes.size() - sent > kBufferBytes ? kBufferBytes : bytes.size() - sent);
        DWORD moved = 0;
        const BOOL started = WriteFile(m_impl->pipe, bytes.data() + sent, chunk, nullptr, m_impl->io.fresh());
        if (!finish(m_impl->pipe, m_impl->io, started, leftUntil(deadline), moved) || moved == 0) return false;
        sent += moved;
    }
    return true;
}

bool InstanceConnection::receive(std::size_t count, std::string& bytes, unsigned milliseconds) {
    const ULONGLONG deadline = deadlineIn(milliseconds);
    bytes.assign(count, '\0');
    std::size_t got = 0;
    while (got < count) {
        const DWORD chunk = static_cast<DWORD>(count - got > kBufferBytes ? kBufferBytes : count - got);
        DWORD moved = 0;
        const BOOL started = ReadFile(m_impl->pipe, &bytes[got], chunk, nullptr, m_impl->io.fresh());
        if (!finish(m_impl->pipe, m_impl->io, started, leftUntil(deadline), moved) || moved == 0) return false;
        got += moved;
    }
    return true;
}

unsigned long InstanceConnection::peerProcessId() const {
    ULONG id = 0;
    const BOOL known = m_impl->ownerSide ? GetNamedPipeClientProcessId(m_impl->pipe, &id)
                                         : GetNamedPipeServerProcessId(m_impl->pipe, &id);
    return known ? id : 0;
}

InstanceChannel::InstanceChannel(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

InstanceChannel::~InstanceChannel() {
    if (m_impl->connecting) {
        DWORD ignored = 0;
        CancelIo(m_impl->pipe.get());
        GetOverlappedResult(m_impl->pipe.get(), &m_impl->connect.overlapped, &ignored, TRUE);
    }
}

InstanceChannel::Claim InstanceChannel::claim(const std::wstring& key, std::unique_ptr<InstanceChannel>& channel,
                                              std::wstring& error) {
    const std::wstring sid = userSid();
    if (sid.empty()) {
        error = L"the user's identity cannot be read, system error " + decimalText(GetLastError());
        return Claim::Failed;
    }
    // Full access for this user; no entry for anyone else.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const std::wstring sddl = L"D:P(A;;GA;;;" + sid + L")";
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr)) {
        error = L"its security descriptor cannot be made, system error " + decimalText(GetLastError());
        return Claim::Failed;
    }
    win32::LocalMemory ownedDescriptor(descriptor);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};

    auto impl = std::make_unique<Impl>();
    impl->name = pipeName(sid, key);
    // One instance: while the owner serves a peer, the next one waits.
    HANDLE pipe = CreateNamedPipeW(impl->name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                   PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
                                   kBufferBytes, kBufferBytes, 0, &attributes);
    if (pipe == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code == ERROR_ACCESS_DENIED || code == ERROR_PIPE_BUSY) return Claim::Taken;
        error = L"its pipe " + impl->name + L" cannot be made, system error " + decimalText(code);
        return Claim::Failed;
    }
    impl->pipe = win32::ownFile(pipe);
    if (!impl->connect.event) {
        error = L"cannot make an event, system error " + decimalText(GetLastError());
        return Claim::Failed;
    }
    channel = std::make_unique<InstanceChannel>(std::move(impl));
    return Claim::Owned;
}

std::unique_ptr<InstanceConnection> InstanceChannel::connect(const std::wstring& key, unsigned milliseconds) {
    const std::wstring sid = userSid();
    if (sid.empty()) return nullptr;
    const std::wstring name = pipeName(sid, key);
    const ULONGLONG deadline = deadlineIn(milliseconds);
    for (;;) {
        HANDLE pipe = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
        if (pipe != INVALID_HANDLE_VALUE) {
            auto impl = std::make_unique<InstanceConnection::Impl>();
            impl->owned = win32::ownFile(pipe);
            impl->pipe = pipe;
            if (!impl->io.event) return nullptr;
            return std::make_unique<InstanceConnection>(std::move(impl));
        }
        // Busy: the owner serves another start; anything else: no owner.
        if (GetLastError() != ERROR_PIPE_BUSY) return nullptr;
        const DWORD left = leftUntil(deadline);
        if (left == 0) return nullptr;
        WaitNamedPipeW(name.c_str(), left);
    }
}

std::unique_ptr<InstanceConnection> InstanceChannel::accept(unsigned milliseconds) {
    HANDLE pipe = m_impl->pipe.get();
    if (!m_impl->connecting) {
        if (!ConnectNamedPipe(pipe, m_impl->connect.fresh())) {
            switch (GetLastError()) {
                case ERROR_IO_PENDING:
                    m_impl->connecting = true;
                    break;
                case ERROR_PIPE_CONNECTED:  // the peer came before the wait
                    SetEvent(m_impl->connect.event);
                    break;
                default:  // a peer that came and went: the pipe is made free again
                    DisconnectNamedPipe(pipe);
                    return nullptr;
            }
        } else {
            SetEvent(m_impl->connect.event);
        }
    }
    if (WaitForSingleObject(m_impl->connect.event, milliseconds) != WAIT_OBJECT_0) return nullptr;
    if (m_impl->connecting) {
        m_impl->connecting = false;
        DWORD ignored = 0;
        if (!GetOverlappedResult(pipe, &m_impl->connect.overlapped, &ignored, FALSE)) {
            DisconnectNamedPipe(pipe);
            return nullptr;
        }
    }
    auto impl = std::make_unique<InstanceConnection::Impl>();
    impl->pipe = pipe;
    impl->ownerSide = true;
    if (!impl->io.event) {
        DisconnectNamedPipe(pipe);
        return nullptr;
    }
    return std::make_unique<InstanceConnection>(std::move(impl));
}

}  // namespace tovik::platform
