// The start that owns an instance: serves later starts on a thread of its own
// for as long as it lives. A message that is not whole and well-formed within
// a few seconds is dropped with its connection; nothing a peer sends ends the
// owner or makes it hold more than one message's limit.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "instance/HandOff.h"
#include "platform/InstanceChannel.h"
#include "platform/Threads.h"

namespace tovik {

class InstanceOwner {
public:
    // Called on the serving thread with each hand-off, after the later start
    // was told that it was taken; it should return soon.
    using Receiver = std::function<void(HandOff handOff)>;
    // How long a peer may take to send its message.
    static constexpr unsigned kPeerTimeoutMs = 5000;

    InstanceOwner(std::unique_ptr<platform::InstanceChannel> channel, Receiver receiver,
                  unsigned peerTimeoutMs = kPeerTimeoutMs);
    // Stops serving; the instance is free once the owner is gone.
    ~InstanceOwner();
    InstanceOwner(const InstanceOwner&) = delete;
    InstanceOwner& operator=(const InstanceOwner&) = delete;

    // Serves one connection: reads a hand-off from `peer` and answers it.
    // False, with `handOff` untouched, when the message is not one.
    static bool serve(platform::InstanceConnection& peer, HandOff& handOff, unsigned timeoutMs = kPeerTimeoutMs);

private:
    void serveAll();

    std::unique_ptr<platform::InstanceChannel> m_channel;
    Receiver m_receiver;
    unsigned m_peerTimeoutMs;
    std::atomic<bool> m_stopping{false};
    std::unique_ptr<platform::Thread> m_thread;
};

}  // namespace tovik
