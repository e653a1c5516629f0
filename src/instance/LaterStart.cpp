/*
 * Claims the single instance under the name's hashed key, or hands this start's arguments to the
 * process that already holds it. claimInstance loops until a deadline. It tries to own the
 * channel; when the key is taken it connects, sends the encoded message and waits for the one-byte
 * acknowledgement. A failed connect means the owner is not listening yet or is ending, so it
 * pauses and tries the claim again.
 */
#include "instance/LaterStart.h"

#include <chrono>

#include "base/LauncherError.h"
#include "instance/HandOffMessage.h"
#include "instance/InstanceKey.h"
#include "platform/Desktop.h"
#include "platform/InstanceChannel.h"
#include "platform/Threads.h"

namespace tovik {
namespace {

// Between two tries while the owner starts listening or ends.
constexpr unsigned kRetryMs = 50;
// Each connect attempt waits at most this long, so the claim is retried at least once a second in
// case the owner has gone.
constexpr unsigned kConnectSliceMs = 1000;

class Countdown {
public:
    explicit Countdown(unsigned milliseconds)
        : m_deadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds)) {}
    // Clamped at zero once the deadline has passed, so callers can pass it as a timeout.
    unsigned left() const {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - std::chrono::steady_clock::now());
        return left.count() > 0 ? static_cast<unsigned>(left.count()) : 0;
    }
    static void pause(unsigned milliseconds) {
        platform::Event never;
        never.wait(milliseconds);
    }

private:
    std::chrono::steady_clock::time_point m_deadline;
};

[[noreturn]] void doesNotRespond(const std::wstring& name) {
    throw LauncherError(name + L" is already running and does not respond.");
}

}  // namespace

std::unique_ptr<platform::InstanceChannel> claimInstance(const std::wstring& name, const HandOff& handOff,
                                                         unsigned timeoutMs) {
    std::string message;
    // Encoding first lets an over-limit message fail before anything is claimed or sent.
    if (!encodeHandOff(handOff, message))
        throw LauncherError(L"The arguments are too long to hand to the running " + name + L".");
    const std::wstring key = instanceKey(name);
    Countdown countdown(timeoutMs);
    for (;;) {
        std::unique_ptr<platform::InstanceChannel> channel;
        std::wstring error;
        switch (platform::InstanceChannel::claim(key, channel, error)) {
            case platform::InstanceChannel::Claim::Owned:
                return channel;
            case platform::InstanceChannel::Claim::Failed:
                throw LauncherError(L"Cannot set up the single instance " + name + L": " + error);
            case platform::InstanceChannel::Claim::Taken:
                break;
        }
        const unsigned slice = countdown.left() < kConnectSliceMs ? countdown.left() : kConnectSliceMs;
        if (std::unique_ptr<platform::InstanceConnection> owner = platform::InstanceChannel::connect(key, slice)) {
            // The owner may raise its window above the one the user clicked in.
            platform::desktop().allowForeground(owner->peerProcessId());
            std::string answer;
            // A connection made right at the deadline still gets 50 ms to send and to be answered.
            const unsigned left = countdown.left() > 0 ? countdown.left() : kRetryMs;
            if (owner->send(message, left) && owner->receive(1, answer, left) && answer[0] == kHandOffTaken)
                return nullptr;
            // An owner that was reached but did not take the message is an error at once; it is
            // not retried.
            doesNotRespond(name);
        }
        // The owner has not begun to listen yet, or has just ended.
        if (countdown.left() == 0) doesNotRespond(name);
        countdown.pause(kRetryMs);
    }
}

}  // namespace tovik
