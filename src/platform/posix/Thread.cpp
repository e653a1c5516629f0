/*
 * Runs a std::function on a pthread and hands any exception it throws back to the caller of join.
 * The Impl outlives the thread because the Thread owns it and joins before it is destroyed. Its
 * address, passed to threadMain, stays the same when the unique_ptr moves into the Thread.
 */
#include <limits.h>
#include <pthread.h>
#include <unistd.h>

#include <utility>

#include "platform/Threads.h"

namespace tovik::platform {

struct Thread::Impl {
    std::function<void()> body;
    std::exception_ptr failure;
    pthread_t handle{};
    bool joined = false;
};

namespace {

void* threadMain(void* context) {
    auto* impl = static_cast<Thread::Impl*>(context);
    try {
        impl->body();
    } catch (...) {
        // The exception is kept here so that join can rethrow it on the caller's thread.
        impl->failure = std::current_exception();
    }
    return nullptr;
}

}  // namespace

Thread::Thread(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

std::unique_ptr<Thread> Thread::start(std::function<void()> body, std::size_t stackBytes) {
    auto impl = std::make_unique<Impl>();
    impl->body = std::move(body);
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return nullptr;
    if (stackBytes > 0) {
        // Whole pages, and never below what the system needs.
        const long page = sysconf(_SC_PAGESIZE);
        const std::size_t pageBytes = page > 0 ? static_cast<std::size_t>(page) : 4096;
        const std::size_t minimum = static_cast<std::size_t>(PTHREAD_STACK_MIN);
        std::size_t size = stackBytes < minimum ? minimum : stackBytes;
        // For example, 100000 bytes with 4096-byte pages rounds up by 2400 to 102400.
        if (size % pageBytes != 0) size += pageBytes - size % pageBytes;
        pthread_attr_setstacksize(&attributes, size);
    }
    const int created = pthread_create(&impl->handle, &attributes, threadMain, impl.get());
    pthread_attr_destroy(&attributes);
    if (created != 0) return nullptr;
    return std::unique_ptr<Thread>(new Thread(std::move(impl)));
}

void Thread::join() {
    if (!m_impl->joined) {
        pthread_join(m_impl->handle, nullptr);
        m_impl->joined = true;
    }
    // exchange clears the failure, so a second join neither joins again nor rethrows.
    if (m_impl->failure) std::rethrow_exception(std::exchange(m_impl->failure, nullptr));
}

Thread::~Thread() {
    // Destroying a Thread waits for its body to finish, and a failure not yet rethrown by join is
    // dropped.
    if (!m_impl->joined) pthread_join(m_impl->handle, nullptr);
}

}  // namespace tovik::platform
