// One instance per user: the channel between a later start and the owner.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace tovik::platform {

// A connection between a later start of a program and the start that owns
// its instance. Closes itself.
class InstanceConnection {
public:
    struct Impl;
    explicit InstanceConnection(std::unique_ptr<Impl> impl);
    ~InstanceConnection();
    InstanceConnection(const InstanceConnection&) = delete;
    InstanceConnection& operator=(const InstanceConnection&) = delete;
    // Writes all the bytes within `milliseconds`.
    bool send(const std::string& bytes, unsigned milliseconds);
    // Reads exactly `count` bytes within `milliseconds`; false when the peer
    // closed, the read failed or the time ran out.
    bool receive(std::size_t count, std::string& bytes, unsigned milliseconds);
    // The process at the other end; 0 when the system does not say.
    unsigned long peerProcessId() const;

private:
    std::unique_ptr<Impl> m_impl;
};

// The place where later starts of a program reach the start that owns its
// instance: one process of this user (and, on Windows, this logon session)
// owns a key at a time, for as long as it keeps the channel. Windows: a
// named pipe made with the first-instance flag, remote clients rejected,
// open to this user only. Linux: a Unix socket of mode 0600 beside a lock
// file that the owner holds locked, in $XDG_RUNTIME_DIR or a 0700 folder of
// the user's under the temporary folder; a peer of another user is refused.
class InstanceChannel {
public:
    struct Impl;
    enum class Claim { Owned, Taken, Failed };
    // Tries to own `key` (letters, digits and '-'): Owned puts the channel in
    // `channel`; Taken means another process owns it; Failed puts the reason
    // in `error`. Of two processes that claim at once, one owns it.
    static Claim claim(const std::wstring& key, std::unique_ptr<InstanceChannel>& channel, std::wstring& error);
    // Connects to the owner of `key` within `milliseconds`; null when no
    // process owns it or its owner does not listen (yet, or any more).
    static std::unique_ptr<InstanceConnection> connect(const std::wstring& key, unsigned milliseconds);
    explicit InstanceChannel(std::unique_ptr<Impl> impl);
    ~InstanceChannel();
    InstanceChannel(const InstanceChannel&) = delete;
    InstanceChannel& operator=(const InstanceChannel&) = delete;
    // The next peer of this user, waited for at most `milliseconds`; null
    // when none came in that time.
    std::unique_ptr<InstanceConnection> accept(unsigned milliseconds);

private:
    std::unique_ptr<Impl> m_impl;
};

}  // namespace tovik::platform
