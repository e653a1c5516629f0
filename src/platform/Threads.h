// Threads of the launcher's own and how they wait for each other.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace tovik::platform {

// A thread of the launcher's own, with a stack of a chosen size.
class Thread {
public:
    struct Impl;

    // Starts `body` on a new thread whose stack has `stackBytes` (0: the
    // system's default). Null when the system gives no such thread.
    static std::unique_ptr<Thread> start(std::function<void()> body, std::size_t stackBytes = 0);
    // Waits for the thread's end.
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    // Waits for the thread's end; an exception that left the body is thrown
    // again here.
    void join();

private:
    explicit Thread(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

// A lock that one thread holds at a time.
class Mutex {
public:
    Mutex();
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;
    void lock();
    void unlock();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Holds a Mutex for as long as it lives.
class MutexLock {
public:
    explicit MutexLock(Mutex& mutex) : m_mutex(mutex) { m_mutex.lock(); }
    ~MutexLock() { m_mutex.unlock(); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    Mutex& m_mutex;
};

// A signal that threads wait for: once set, it stays set.
class Event {
public:
    Event();
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    void set();
    // True when the event is set, at once or within `milliseconds`.
    bool wait(unsigned milliseconds);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace tovik::platform
