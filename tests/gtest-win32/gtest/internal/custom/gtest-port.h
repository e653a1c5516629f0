// GoogleTest's hook for a platform's own definitions, for the Windows builds.
// Their compilers use the win32 thread model, whose C++ run-time has no
// std::mutex nor std::condition_variable; GoogleTest's Notification (used only
// to start its own helper threads) is made of an atomic flag instead.
#ifndef TOVIK_TESTS_GTEST_CUSTOM_PORT_H
#define TOVIK_TESTS_GTEST_CUSTOM_PORT_H

#include <atomic>

#define GTEST_HAS_NOTIFICATION_ 1

namespace testing {
namespace internal {

class Notification {
public:
    Notification() = default;
    Notification(const Notification&) = delete;
    Notification& operator=(const Notification&) = delete;
    void Notify() { m_notified.store(true); }
    void WaitForNotification() {
        while (!m_notified.load()) {
        }
    }

private:
    std::atomic<bool> m_notified{false};
};

}  // namespace internal
}  // namespace testing

#endif
