// What the start that owns a single instance does with each later start's
// arguments: brings its window forward and, when the configuration names a
// handler, calls it on a Java thread of its own once the JVM runs main.
// Hand-offs that come earlier wait for that; a handler that cannot be called
// is reported once (standard error and the debug log) and the program runs
// on.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "instance/HandOff.h"
#include "launch/HandOffHandler.h"
#include "platform/Threads.h"

namespace tovik {

class Properties;

class HandOffDelivery {
public:
    // Hand-offs waiting for a thread at once beyond which more are dropped.
    static constexpr std::size_t kMaxCalls = 32;

    explicit HandOffDelivery(const Properties& properties);
    // Waits for the calls in progress; those still waiting for the JVM are
    // not made.
    ~HandOffDelivery();
    HandOffDelivery(const HandOffDelivery&) = delete;
    HandOffDelivery& operator=(const HandOffDelivery&) = delete;

    // From the owner's serving thread.
    void receive(HandOff handOff);
    // The JVM runs main: handlers may be called from now on.
    void jvmRunning() { m_running.set(); }

private:
    struct Call {
        std::unique_ptr<platform::Thread> thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    void deliver(const HandOff& handOff);
    void reportOnce(const std::wstring& problem);

    std::wstring m_handlerName;
    HandOffHandler m_handler;
    std::wstring m_debugFile;
    platform::Event m_running;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_reported{false};
    platform::Mutex m_lock;
    std::vector<Call> m_calls;
};

}  // namespace tovik
