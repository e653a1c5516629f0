// The console programs' and services' operations on Linux: threads that wait
// for each other, standard streams, the process's end. There is no service
// control manager: its operations answer kErrorNotSupported.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "platform/Console.h"
#include "platform/ErrorSink.h"
#include "platform/posix/OutputPipe.h"
#include "platform/posix/Utf8.h"
#include "platform/Process.h"
#include "platform/Services.h"
#include "platform/SystemErrors.h"
#include "platform/Threads.h"

namespace tovik::platform {

// A plain std::mutex, so lock and unlock must pair on the same thread, as std::mutex requires.
struct Mutex::Impl {
    std::mutex mutex;
};

Mutex::Mutex() : m_impl(std::make_unique<Impl>()) {}
Mutex::~Mutex() = default;
void Mutex::lock() { m_impl->mutex.lock(); }
void Mutex::unlock() { m_impl->mutex.unlock(); }

// A flag that stays set once set: there is no reset, so every wait after the first set returns at
// once.
struct Event::Impl {
    mutable std::mutex mutex;
    std::condition_variable changed;
    bool set = false;
};

Event::Event() : m_impl(std::make_unique<Impl>()) {}
Event::~Event() = default;

void Event::set() {
    {
        std::lock_guard<std::mutex> hold(m_impl->mutex);
        m_impl->set = true;
    }
    m_impl->changed.notify_all();
}

bool Event::wait(unsigned milliseconds) {
    std::unique_lock<std::mutex> hold(m_impl->mutex);
    // True when the event is set within the time or already was, false on timeout. The predicate
    // guards against spurious wake-ups, and a wait of 0 only polls the flag.
    return m_impl->changed.wait_for(hold, std::chrono::milliseconds(milliseconds), [this] { return m_impl->set; });
}

bool writeLine(StandardStream stream, const std::wstring& text) {
    const std::string line = posix::toUtf8(text) + "\n";
    FILE* out = stream == StandardStream::Output ? stdout : stderr;
    const bool written = std::fwrite(line.data(), 1, line.size(), out) == line.size();
    // The flush runs even after a short write, and either failure gives false.
    return std::fflush(out) == 0 && written;
}

void StandardErrorSink::show(const std::wstring& caption, const std::wstring& text, const std::wstring& link) {
    // The same lines as the system's sink on this platform.
    ErrorSink::show(caption, text, link);
}

void endProcess(int code) {
    // All C streams are flushed first because _exit runs no atexit handlers or static destructors
    // and would drop whatever they still buffer.
    std::fflush(nullptr);
    _exit(code);
}

std::wstring localTimeText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return posix::fromUtf8(text);
}

std::wstring systemErrorText(unsigned long code) {
    // Only the code that the service operations below return has text; any other code gives empty
    // text.
    if (code == kErrorNotSupported) return L"There is no Windows service control manager on this system.";
    return std::wstring();
}

// Each service control operation fails with kErrorNotSupported and changes nothing.
unsigned long ServiceManager::create(const ServiceDefinition&) { return kErrorNotSupported; }
unsigned long ServiceManager::configure(const std::wstring&, const ServiceOption&) { return kErrorNotSupported; }
unsigned long ServiceManager::query(const std::wstring&, ServiceStatus&) { return kErrorNotSupported; }
unsigned long ServiceManager::commandLine(const std::wstring&, std::wstring&) { return kErrorNotSupported; }
unsigned long ServiceManager::start(const std::wstring&) { return kErrorNotSupported; }
unsigned long ServiceManager::stop(const std::wstring&) { return kErrorNotSupported; }
unsigned long ServiceManager::remove(const std::wstring&) { return kErrorNotSupported; }
unsigned long ServiceManager::registerEventSource(const std::wstring&, const std::wstring&) { return kErrorNotSupported; }
unsigned long ServiceManager::unregisterEventSource(const std::wstring&) { return kErrorNotSupported; }
void ServiceManager::pause(unsigned milliseconds) { usleep(milliseconds * 1000u); }

bool ServiceHost::startedByManager() { return false; }
unsigned long ServiceHost::runDispatcher(ServiceMainFunction) { return kErrorNotSupported; }
unsigned long ServiceHost::registerHandler(const std::wstring&, ServiceControlHandler) { return kErrorNotSupported; }
unsigned long ServiceHost::report(const ServiceStatus&) { return kErrorNotSupported; }
// Linux has no service manager, but the pipes work as on Windows: the
// descriptors 1 and 2 go to them.
unsigned long ServiceHost::redirectOutput(OutputPipe& output, OutputPipe& error) {
    // Flushed before the swap, so text buffered earlier goes where it was meant to go and not into
    // the pipes.
    std::fflush(stdout);
    std::fflush(stderr);
    // On failure errno is returned; if the second dup2 failed, descriptor 1 already points at the
    // output pipe.
    if (dup2(output.impl().writeEnd, 1) < 0 || dup2(error.impl().writeEnd, 2) < 0) return static_cast<unsigned long>(errno);
    return 0;
}

void ServiceHost::releaseOutput(OutputPipe& output, OutputPipe& error) {
    std::fflush(stdout);
    std::fflush(stderr);
    // Descriptors 1 and 2 are pointed at /dev/null rather than closed, so later writes to them
    // still succeed and their numbers are not reused by another open. This also drops this
    // process's copies of the pipes' write ends. If /dev/null cannot be opened, they stay on the
    // pipes.
    const int nullDevice = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nullDevice >= 0) {
        dup2(nullDevice, 1);
        dup2(nullDevice, 2);
        close(nullDevice);
    }
    // With these closed as well, the reader can reach end of file once no other process holds a
    // write end.
    output.closeWriteEnd();
    error.closeWriteEnd();
}
void ServiceHost::logErrorEvent(const std::wstring&, const std::wstring&) {}

}  // namespace tovik::platform
