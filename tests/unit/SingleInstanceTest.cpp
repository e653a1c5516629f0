// One instance per user: the hand-off's wire format, the instance's key, and
// the system's channel between a later start and the owner (a real named pipe
// on Windows, a real Unix socket and lock file on Linux).
#include <atomic>
#include <string>
#include <vector>

#include "config/Properties.h"
#include "instance/HandOffMessage.h"
#include "instance/InstanceKey.h"
#include "instance/InstanceOwner.h"
#include "instance/LaterStart.h"
#include "PackTestSupport.h"
#include "platform/DecimalText.h"
#include "platform/Desktop.h"
#include "platform/InstanceChannel.h"
#include "platform/Process.h"
#include "platform/Threads.h"
#include "startup/HandOffDelivery.h"
#include "TestSupport.h"

namespace tovik {
namespace {

// A 32-bit number as the wire writes it, little-endian.
std::string number(std::uint32_t value) {
    std::string bytes;
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

// `magic` is four characters.
std::string header(const char* magic, std::uint32_t length) { return std::string(magic, 4) + number(length); }

// A name no other test run uses at the same time.
std::wstring uniqueName(const wchar_t* what) {
    static int counter = 0;
    return std::wstring(L"Tovik unit test ") + what + L" " + platform::decimalText(platform::processId()) + L"." +
           platform::decimalText(++counter);
}

TEST(HandOffMessage, EveryHandOffReadsBackAsItWasWritten) {
    const HandOff cases[] = {
        {L"C:\\Work", {}},
        {L"", {L""}},
        {L"/home/user/my docs", {L"report 1.txt", L"--open", L"a \"quoted\" word", L"back\\slash\\"}},
        {L"C:\\Users\\Zo\u00EB", {L"Gr\u00FC\u00DFe", L"\u65E5\u672C", L"\U0001F600"}},
        // A lone surrogate: an ill-formed Windows argument, or a Linux byte
        // that is not UTF-8.
        {L"/tmp", {std::wstring(1, static_cast<wchar_t>(0xDC80)) + L"x", std::wstring(1, static_cast<wchar_t>(0xDBFF))}},
    };
    for (const HandOff& handOff : cases) {
        std::string message;
        ASSERT_TRUE(encodeHandOff(handOff, message));
        std::uint32_t length = 0;
        ASSERT_TRUE(readHandOffHeader(std::string_view(message).substr(0, kHandOffHeaderBytes), length));
        EXPECT_EQ(length, message.size() - kHandOffHeaderBytes);
        HandOff read;
        ASSERT_TRUE(decodeHandOffPayload(std::string_view(message).substr(kHandOffHeaderBytes), read));
        EXPECT_EQ(read.workingDirectory, handOff.workingDirectory);
        EXPECT_EQ(read.arguments, handOff.arguments);
    }
}

TEST(HandOffMessage, AHandOffOverTheLimitIsNotWritten) {
    HandOff handOff{L"/", {std::wstring(kMaxHandOffPayload / 2, L'a'), std::wstring(kMaxHandOffPayload / 2, L'b')}};
    std::string message;
    EXPECT_FALSE(encodeHandOff(handOff, message));
}

TEST(HandOffMessage, OnlyAHeaderOfThisProtocolWithinTheLimitIsTaken) {
    struct Case {
        std::string bytes;
        bool taken;
    } cases[] = {
        {header("TVK1", 4), true},
        {header("TVK1", kMaxHandOffPayload), true},
        {header("TVK1", kMaxHandOffPayload + 1), false},
        {header("TVK1", 0x80000000u), false},  // 2 GB announced
        {header("TVK1", 0xFFFFFFFFu), false},
        {header("TVK1", 3), false},  // no room for the count
        {header("TVK2", 16), false},
        {header("tvk1", 16), false},
        {header("TVK1", 16).substr(0, 7), false},
    };
    for (const Case& c : cases) {
        std::uint32_t length = 0;
        EXPECT_EQ(readHandOffHeader(c.bytes, length), c.taken) << c.bytes.size();
    }
}

TEST(HandOffMessage, AMalformedPayloadIsRefused) {
    const std::string text = number(3) + "abc";
    const std::string cases[] = {
        "",
        number(0),                                   // not even a working directory
        number(1),                                   // a text announced, none there
        number(1) + number(4) + "abc",               // shorter than its length
        number(1) + text + "z",                      // a byte left over
        number(0x40000000u) + text,                  // a count beyond what the bytes can hold
        number(2) + text + number(0xFFFFFFF0u),      // a length beyond the end
        number(1) + number(1) + "\xFF",              // not UTF-8
        number(1) + number(2) + "\xC3",              // a cut sequence
        number(1) + number(2) + "\xED\xA0",          // a cut surrogate
        number(1) + number(3) + "\xE0\x80\x80",      // an overlong form
    };
    for (const std::string& payload : cases) {
        HandOff read{L"untouched", {L"x"}};
        EXPECT_FALSE(decodeHandOffPayload(payload, read)) << payload.size();
        EXPECT_EQ(read.workingDirectory, L"untouched");
    }
}

TEST(InstanceKey, IsTheNamesFnv1aHashInSixteenHexDigits) {
    EXPECT_EQ(instanceKey(L""), L"cbf29ce484222325");
    EXPECT_EQ(instanceKey(L"a"), L"af63dc4c8601ec8c");
    EXPECT_EQ(instanceKey(L"foobar"), L"85944171f73967e8");
    // Names that differ only in case are different instances.
    EXPECT_NE(instanceKey(L"Report"), instanceKey(L"report"));
    // The hash is of UTF-8: U+00FC is the two bytes C3 BC.
    EXPECT_EQ(instanceKey(L"\u00FC"), L"0ac20a07b71807ea");
}

TEST(InstanceChannel, OneProcessOwnsAKeyUntilItLetsGo) {
    const std::wstring key = instanceKey(uniqueName(L"claim"));
    std::unique_ptr<platform::InstanceChannel> first;
    std::wstring error;
    ASSERT_EQ(platform::InstanceChannel::claim(key, first, error), platform::InstanceChannel::Claim::Owned) << std::string(error.begin(), error.end());
    std::unique_ptr<platform::InstanceChannel> second;
    EXPECT_EQ(platform::InstanceChannel::claim(key, second, error), platform::InstanceChannel::Claim::Taken);
    EXPECT_EQ(second, nullptr);
    first.reset();
    EXPECT_EQ(platform::InstanceChannel::claim(key, second, error), platform::InstanceChannel::Claim::Owned);
    // No owner listens under another key.
    EXPECT_EQ(platform::InstanceChannel::connect(instanceKey(uniqueName(L"nobody")), 100), nullptr);
}

// Records what the desktop was asked.
class RecordingDesktop : public platform::Desktop {
public:
    RecordingDesktop() { platform::setDesktop(this); }
    ~RecordingDesktop() override { platform::setDesktop(nullptr); }
    void allowForeground(unsigned long processId) override { allowed.push_back(processId); }
    void bringWindowForward() override { ++broughtForward; }
    std::vector<unsigned long> allowed;
    std::atomic<int> broughtForward{0};
};

TEST(LaterStart, HandsItsArgumentsToTheOwnerAndLetsItComeForward) {
    RecordingDesktop desktop;
    const std::wstring name = uniqueName(L"hand-off");
    const HandOff mine{L"C:\\Caller \u00E9", {L"file one.txt", L"\u65E5\u672C"}};
    std::unique_ptr<platform::InstanceChannel> channel = claimInstance(name, mine);
    ASSERT_NE(channel, nullptr);

    platform::Mutex lock;
    std::vector<HandOff> received;
    platform::Event arrived;
    {
        InstanceOwner owner(std::move(channel), [&](HandOff handOff) {
            platform::MutexLock hold(lock);
            received.push_back(std::move(handOff));
            arrived.set();
        });
        EXPECT_EQ(claimInstance(name, mine), nullptr);
        ASSERT_TRUE(arrived.wait(5000));
        EXPECT_EQ(claimInstance(name, HandOff{L"/second", {}}), nullptr);
    }
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].workingDirectory, mine.workingDirectory);
    EXPECT_EQ(received[0].arguments, mine.arguments);
    EXPECT_EQ(received[1].workingDirectory, L"/second");
    // The owner here is this very process.
    EXPECT_EQ(desktop.allowed, (std::vector<unsigned long>{platform::processId(), platform::processId()}));
    // Once the owner is gone, the next start owns the instance.
    EXPECT_NE(claimInstance(name, mine), nullptr);
}

TEST(LaterStart, AnOwnerThatDoesNotAnswerIsAFailure) {
    RecordingDesktop desktop;
    const std::wstring name = uniqueName(L"silent");
    std::unique_ptr<platform::InstanceChannel> channel = claimInstance(name, HandOff{});
    ASSERT_NE(channel, nullptr);
    // The channel is owned but nobody serves it.
    EXPECT_EQ(test::refusalOf([&] { claimInstance(name, HandOff{L"/", {L"a"}}, 300); }),
              name + L" is already running and does not respond.");
}

TEST(InstanceOwner, HostilePeersAreDroppedAndTheOwnerServesOn) {
    const std::wstring name = uniqueName(L"hostile");
    const std::wstring key = instanceKey(name);
    std::unique_ptr<platform::InstanceChannel> channel;
    std::wstring error;
    ASSERT_EQ(platform::InstanceChannel::claim(key, channel, error), platform::InstanceChannel::Claim::Owned);
    platform::Mutex lock;
    std::vector<HandOff> received;
    platform::Event arrived;
    // A peer has 300 ms here to send its message.
    InstanceOwner owner(
        std::move(channel),
        [&](HandOff handOff) {
            platform::MutexLock hold(lock);
            received.push_back(std::move(handOff));
            arrived.set();
        },
        300);
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"2 GB announced", header("TVK1", 0x80000000u) + std::string(64, 'x')},
        {"another protocol", "GET / HTTP/1.0\r\n\r\n"},
        {"a count that lies", header("TVK1", 8) + number(5) + number(0)},
        {"silent", ""},
        {"cut short", header("TVK1", 100) + number(1)},
        {"not UTF-8", header("TVK1", 9) + number(1) + number(1) + "\xFF"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<platform::InstanceConnection> peer = platform::InstanceChannel::connect(key, 3000);
        ASSERT_NE(peer, nullptr) << c.what;
        ASSERT_TRUE(c.bytes.empty() || peer->send(c.bytes, 2000)) << c.what;
        // The owner closes without the answer that a taken hand-off gets.
        std::string answer;
        EXPECT_FALSE(peer->receive(1, answer, 3000)) << c.what;
    }
    // A well-formed hand-off is still taken, and it is the only one.
    RecordingDesktop desktop;
    EXPECT_EQ(claimInstance(name, HandOff{L"/after", {}}), nullptr);
    ASSERT_TRUE(arrived.wait(5000));
    platform::MutexLock hold(lock);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].workingDirectory, L"/after");
}

TEST(InstanceOwner, ServesOneConnectionAndLeavesTheHandOffAloneWhenItIsBroken) {
    const std::wstring key = instanceKey(uniqueName(L"serve"));
    std::unique_ptr<platform::InstanceChannel> channel;
    std::wstring error;
    ASSERT_EQ(platform::InstanceChannel::claim(key, channel, error), platform::InstanceChannel::Claim::Owned);
    std::unique_ptr<platform::InstanceConnection> peer = platform::InstanceChannel::connect(key, 2000);
    ASSERT_NE(peer, nullptr);
    ASSERT_TRUE(peer->send(header("TVK1", 0x80000000u), 2000));
    std::unique_ptr<platform::InstanceConnection> served = channel->accept(2000);
    ASSERT_NE(served, nullptr);
    HandOff handOff{L"untouched", {}};
    EXPECT_FALSE(InstanceOwner::serve(*served, handOff, 300));
    EXPECT_EQ(handOff.workingDirectory, L"untouched");
}

TEST(HandOffDelivery, EachHandOffBringsTheWindowForward) {
    RecordingDesktop desktop;
    Properties properties;  // no handler: no Java thread is started
    {
        HandOffDelivery delivery(properties);
        delivery.receive(HandOff{L"/", {L"a"}});
        delivery.receive(HandOff{L"/", {}});
    }
    EXPECT_EQ(desktop.broughtForward.load(), 2);
}

}  // namespace
}  // namespace tovik
