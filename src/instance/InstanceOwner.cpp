#include "instance/InstanceOwner.h"

#include <utility>

#include "instance/HandOffMessage.h"
#include "platform/InstanceChannel.h"
#include "platform/Threads.h"

namespace tovik {
namespace {

// How often the serving thread looks whether it is to stop.
constexpr unsigned kAcceptSliceMs = 200;

}  // namespace

InstanceOwner::InstanceOwner(std::unique_ptr<platform::InstanceChannel> channel, Receiver receiver,
                             unsigned peerTimeoutMs)
    : m_channel(std::move(channel)), m_receiver(std::move(receiver)), m_peerTimeoutMs(peerTimeoutMs) {
    m_thread = platform::Thread::start([this] { serveAll(); });
}

InstanceOwner::~InstanceOwner() {
    m_stopping = true;
    m_thread.reset();  // waits for the serving thread
}

bool InstanceOwner::serve(platform::InstanceConnection& peer, HandOff& handOff, unsigned timeoutMs) {
    std::string header;
    std::uint32_t payloadBytes = 0;
    // The header is read alone: nothing is held for a length it announces
    // until the length is known to be within the limit.
    if (!peer.receive(kHandOffHeaderBytes, header, timeoutMs) || !readHandOffHeader(header, payloadBytes)) return false;
    std::string payload;
    HandOff read;
    if (!peer.receive(payloadBytes, payload, timeoutMs) || !decodeHandOffPayload(payload, read)) return false;
    if (!peer.send(std::string(1, kHandOffTaken), timeoutMs)) return false;
    handOff = std::move(read);
    return true;
}

void InstanceOwner::serveAll() {
    while (!m_stopping) {
        HandOff handOff;
        bool taken = false;
        {
            std::unique_ptr<platform::InstanceConnection> peer = m_channel->accept(kAcceptSliceMs);
            if (!peer) continue;
            taken = serve(*peer, handOff, m_peerTimeoutMs);
        }
        if (taken && m_receiver) m_receiver(std::move(handOff));
    }
}

}  // namespace tovik
