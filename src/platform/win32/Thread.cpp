/*
 * Runs a function on its own thread, started through the C run-time's _beginthreadex, and keeps
 * any exception the function throws so that join can rethrow it in the caller. Impl sits on the
 * heap and is owned by the Thread, so the address handed to the new thread as its context stays
 * valid until the destructor. The destructor waits for the thread when join did not.
 */
#include <windows.h>
#include <process.h>

#include <utility>

#include "platform/Threads.h"
#include "platform/win32/Handles.h"

namespace tovik::platform {

struct Thread::Impl {
    std::function<void()> body;
    std::exception_ptr failure;
    win32::FileHandle handle;
    bool joined = false;
};

namespace {

unsigned __stdcall threadMain(void* context) {
    auto* impl = static_cast<Thread::Impl*>(context);
    // The catch-all stops an exception from leaving the thread's entry. The stored failure is read
    // only in join, after the wait on the handle has ordered this write before that read.
    try {
        impl->body();
    } catch (...) {
        impl->failure = std::current_exception();
    }
    return 0;
}

}  // namespace

Thread::Thread(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

std::unique_ptr<Thread> Thread::start(std::function<void()> body, std::size_t stackBytes) {
    auto impl = std::make_unique<Impl>();
    impl->body = std::move(body);
    // The size is the stack's reserve, as the JVM's own threads have it; the
    // run-time's thread start keeps its per-thread data right.
    const unsigned size = stackBytes > 0xFFFFFFF0u ? 0xFFFFFFF0u : static_cast<unsigned>(stackBytes);
    const uintptr_t handle =
        _beginthreadex(nullptr, size, threadMain, impl.get(), stackBytes > 0 ? STACK_SIZE_PARAM_IS_A_RESERVATION : 0,
                       nullptr);
    // No thread holds impl when the start fails, so returning here frees the body along with it.
    if (handle == 0) return nullptr;
    impl->handle.reset(reinterpret_cast<HANDLE>(handle));
    return std::unique_ptr<Thread>(new Thread(std::move(impl)));
}

void Thread::join() {
    if (!m_impl->joined) {
        WaitForSingleObject(m_impl->handle.get(), INFINITE);
        m_impl->joined = true;
    }
    // std::exchange clears the stored failure, so a second join neither waits nor rethrows again.
    if (m_impl->failure) std::rethrow_exception(std::exchange(m_impl->failure, nullptr));
}

Thread::~Thread() {
    if (!m_impl->joined) WaitForSingleObject(m_impl->handle.get(), INFINITE);
}

}  // namespace tovik::platform
