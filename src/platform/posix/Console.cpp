// Console control on Linux: SIGINT arrives as the interrupt event and SIGTERM
// as the close event, on a thread of their own as on Windows.
#include <semaphore.h>
#include <signal.h>

#include <atomic>
#include <thread>

#include "platform/Console.h"

namespace tovik::platform {
namespace {

// Counts the signals not yet handed on to the dispatch thread.
sem_t s_pending;
std::atomic<int> s_lastSignal{0};
std::atomic<ConsoleHandler> s_handler{nullptr};
struct sigaction s_previousInt {};
struct sigaction s_previousTerm {};

// Runs in signal context, so it only stores the signal and posts the semaphore.
void onSignal(int signal) {
    s_lastSignal.store(signal);
    sem_post(&s_pending);  // async-signal-safe
}

void dispatch() {
    for (;;) {
        // Retries the wait until it succeeds, for example after EINTR.
        while (sem_wait(&s_pending) != 0) {
        }
        // Only the latest signal is kept. If SIGINT and then SIGTERM arrive before this thread
        // wakes, both posts are handled as Close.
        const int signal = s_lastSignal.load();
        ConsoleHandler handler = s_handler.load();
        if (!handler) continue;
        const ConsoleEvent event = signal == SIGINT ? ConsoleEvent::Interrupt : ConsoleEvent::Close;
        // Each event gets its own detached thread, so a slow handler does not hold up the next
        // signal.
        std::thread([handler, event] { handler(event); }).detach();
    }
}

}  // namespace

ConsoleHandlerScope::ConsoleHandlerScope(ConsoleHandler handler) {
    // The semaphore and the dispatch thread are made once, on the first scope, and every later
    // scope shares them.
    static const bool started = [] {
        if (sem_init(&s_pending, 0, 0) != 0) return false;
        std::thread(dispatch).detach();
        return true;
    }();
    if (!started) return;
    s_handler.store(handler);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    m_installed = sigaction(SIGINT, &action, &s_previousInt) == 0 && sigaction(SIGTERM, &action, &s_previousTerm) == 0;
    if (!m_installed) s_handler.store(nullptr);
}

// Puts back the signal actions that were saved when this scope installed its own.
ConsoleHandlerScope::~ConsoleHandlerScope() {
    if (!m_installed) return;
    s_handler.store(nullptr);
    sigaction(SIGINT, &s_previousInt, nullptr);
    sigaction(SIGTERM, &s_previousTerm, nullptr);
}

}  // namespace tovik::platform
