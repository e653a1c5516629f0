// One instance per user on Linux: a Unix socket that later starts connect
// to, beside a lock file that the owner keeps locked for as long as it runs.
// The lock decides who owns the name (the system releases it when the owner
// ends, however it ends), so a socket file that a killed owner left behind
// is only replaced, never mistaken for a running owner.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <utility>

#include "platform/DecimalText.h"
#include "platform/InstanceChannel.h"
#include "platform/posix/Utf8.h"
#include "platform/Process.h"

namespace tovik::platform {
namespace {

// A file descriptor that closes itself.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Descriptor(Descriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd;
};

std::int64_t nowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Waits until `fd` is ready for `events` or the deadline passes.
bool ready(int fd, short events, std::int64_t deadline) {
    for (;;) {
        const std::int64_t left = deadline - nowMs();
        if (left <= 0) return false;
        pollfd entry{fd, events, 0};
        const int result = poll(&entry, 1, static_cast<int>(left));
        if (result > 0) return true;
        if (result < 0 && errno != EINTR) return false;
    }
}

// A folder of this user's alone: owned by it, a real folder (not a link),
// closed to everyone else.
bool isPrivateFolder(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
           (info.st_mode & 077) == 0;
}

// The folder of the sockets: $XDG_RUNTIME_DIR (the user's own, by its
// definition), else tovik-UID under the temporary folder, made 0700 and
// refused when someone else has it or it is open to others.
bool socketFolder(std::string& folder, std::wstring& error) {
    std::wstring runtime;
    if (getEnvironment(L"XDG_RUNTIME_DIR", runtime) && !runtime.empty() && runtime[0] == L'/') {
        folder = posix::toUtf8(runtime);
        return true;
    }
    std::wstring temporary;
    if (!getEnvironment(L"TMPDIR", temporary) || temporary.empty() || temporary[0] != L'/') temporary = L"/tmp";
    folder = posix::toUtf8(temporary) + "/tovik-" + std::to_string(geteuid());
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = L"cannot create the folder " + posix::fromUtf8(folder) + L": " + posix::fromUtf8(std::strerror(errno));
        return false;
    }
    if (!isPrivateFolder(folder)) {
        error = L"the folder " + posix::fromUtf8(folder) + L" is not this user's own (mode 0700, owned by user " +
                decimalText(geteuid()) + L")";
        return false;
    }
    return true;
}

bool socketAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

uid_t peerUser(int fd) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return static_cast<uid_t>(-1);
    return credentials.uid;
}

pid_t peerProcess(int fd) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return 0;
    return credentials.pid;
}

}  // namespace

struct InstanceConnection::Impl {
    Descriptor socket;
};

struct InstanceChannel::Impl {
    Descriptor lock;
    Descriptor listener;
    std::string socketPath;
};

InstanceConnection::InstanceConnection(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
InstanceConnection::~InstanceConnection() = default;

bool InstanceConnection::send(const std::string& bytes, unsigned milliseconds) {
    const std::int64_t deadline = nowMs() + milliseconds;
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        if (!ready(m_impl->socket.get(), POLLOUT, deadline)) return false;
        const ssize_t written =
            ::send(m_impl->socket.get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (written < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (written <= 0) return false;
        sent += static_cast<std::size_t>(written);
    }
    return true;
}

bool InstanceConnection::receive(std::size_t count, std::string& bytes, unsigned milliseconds) {
    const std::int64_t deadline = nowMs() + milliseconds;
    bytes.assign(count, '\0');
    std::size_t got = 0;
    while (got < count) {
        if (!ready(m_impl->socket.get(), POLLIN, deadline)) return false;
        const ssize_t read = ::recv(m_impl->socket.get(), &bytes[got], count - got, MSG_DONTWAIT);
        if (read < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (read <= 0) return false;
        got += static_cast<std::size_t>(read);
    }
    return true;
}

unsigned long InstanceConnection::peerProcessId() const {
    return static_cast<unsigned long>(peerProcess(m_impl->socket.get()));
}

InstanceChannel::InstanceChannel(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

InstanceChannel::~InstanceChannel() {
    // The socket goes before the lock: a later start that finds the lock
    // free finds no socket of this owner either.
    if (m_impl->listener.valid()) unlink(m_impl->socketPath.c_str());
}

InstanceChannel::Claim InstanceChannel::claim(const std::wstring& key, std::unique_ptr<InstanceChannel>& channel,
                                              std::wstring& error) {
    std::string folder;
    if (!socketFolder(folder, error)) return Claim::Failed;
    const std::string stem = folder + "/tovik-" + posix::toUtf8(key);
    auto impl = std::make_unique<Impl>();
    impl->socketPath = stem + ".socket";
    sockaddr_un address{};
    if (!socketAddress(impl->socketPath, address)) {
        error = L"the path of its socket is too long: " + posix::fromUtf8(impl->socketPath);
        return Claim::Failed;
    }
    const std::string lockPath = stem + ".lock";
    impl->lock = Descriptor(open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!impl->lock.valid()) {
        error = L"cannot open " + posix::fromUtf8(lockPath) + L": " + posix::fromUtf8(std::strerror(errno));
        return Claim::Failed;
    }
    if (flock(impl->lock.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) return Claim::Taken;
        error = L"cannot lock " + posix::fromUtf8(lockPath) + L": " + posix::fromUtf8(std::strerror(errno));
        return Claim::Failed;
    }
    // Whatever socket file is there was left by an owner that has ended.
    unlink(impl->socketPath.c_str());
    impl->listener = Descriptor(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!impl->listener.valid() ||
        bind(impl->listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        chmod(impl->socketPath.c_str(), 0600) != 0 || listen(impl->listener.get(), 16) != 0) {
        error = L"cannot listen on " + posix::fromUtf8(impl->socketPath) + L": " + posix::fromUtf8(std::strerror(errno));
        impl->listener = Descriptor();
        return Claim::Failed;
    }
    channel = std::make_unique<InstanceChannel>(std::move(impl));
    return Claim::Owned;
}

std::unique_ptr<InstanceConnection> InstanceChannel::connect(const std::wstring& key, unsigned milliseconds) {
    std::string folder;
    std::wstring ignored;
    if (!socketFolder(folder, ignored)) return nullptr;
    sockaddr_un address{};
    if (!socketAddress(folder + "/tovik-" + posix::toUtf8(key) + ".socket", address)) return nullptr;
    Descriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket.valid()) return nullptr;
    // A Unix socket connects at once or not at all (no listener, or a full
    // backlog): the caller tries again while its time lasts.
    (void)milliseconds;
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return nullptr;
    // Only an owner of this user's hears the arguments.
    if (peerUser(socket.get()) != geteuid()) return nullptr;
    auto impl = std::make_unique<InstanceConnection::Impl>();
    impl->socket = std::move(socket);
    return std::make_unique<InstanceConnection>(std::move(impl));
}

std::unique_ptr<InstanceConnection> InstanceChannel::accept(unsigned milliseconds) {
    if (!ready(m_impl->listener.get(), POLLIN, nowMs() + milliseconds)) return nullptr;
    Descriptor peer(accept4(m_impl->listener.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!peer.valid()) return nullptr;
    // A peer of another user is refused before a byte is read from it.
    if (peerUser(peer.get()) != geteuid()) return nullptr;
    auto impl = std::make_unique<InstanceConnection::Impl>();
    impl->socket = std::move(peer);
    return std::make_unique<InstanceConnection>(std::move(impl));
}

}  // namespace tovik::platform
