// Stand-ins for the service control manager: as an installer sees it (what
// was created, configured, stopped and removed; the answers to queries) and
// as a service process sees it (the dispatcher, the control handler, the
// status reports, the end of the process).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/OutputPipe.h"
#include "platform/Process.h"
#include "platform/Services.h"
#include "platform/Threads.h"
#include "TestSupport.h"

namespace tovik::test {

class FakeServiceManager : public platform::ServiceManager {
public:
    FakeServiceManager() { platform::setServiceManager(this); }
    ~FakeServiceManager() override { platform::setServiceManager(nullptr); }

    unsigned long create(const platform::ServiceDefinition& service) override {
        calls.push_back(L"create " + service.name);
        created.push_back(service);
        return failure(L"create");
    }
    unsigned long configure(const std::wstring& name, const platform::ServiceOption& option) override {
        calls.push_back(L"configure " + name);
        options.push_back(option);
        return failure(L"configure " + std::to_wstring(static_cast<int>(option.kind)));
    }
    unsigned long query(const std::wstring& name, platform::ServiceStatus& status) override {
        calls.push_back(L"query " + name);
        if (const unsigned long error = failure(L"query")) return error;
        // The states given, in turn; the last one stays.
        status.state = states.empty() ? platform::ServiceState::Stopped : states.front();
        if (states.size() > 1) states.erase(states.begin());
        status.processId = status.state == platform::ServiceState::Stopped ? 0 : processId;
        status.win32ExitCode = win32ExitCode;
        status.serviceExitCode = serviceExitCode;
        status.waitHintMs = waitHintMs;
        // A service that makes progress moves its checkpoint with every answer.
        status.checkpoint = progress ? ++m_checkpoint : m_checkpoint;
        return 0;
    }
    unsigned long commandLine(const std::wstring& name, std::wstring& commandLine) override {
        calls.push_back(L"command line " + name);
        if (const unsigned long error = failure(L"command line")) return error;
        commandLine = registeredCommandLine;
        return 0;
    }
    unsigned long start(const std::wstring& name) override {
        calls.push_back(L"start " + name);
        if (const unsigned long error = failure(L"start")) return error;
        if (!statesAfterStart.empty()) states = statesAfterStart;
        return 0;
    }
    unsigned long stop(const std::wstring& name) override {
        calls.push_back(L"stop " + name);
        if (const unsigned long error = failure(L"stop")) return error;
        if (!statesAfterStop.empty()) states = statesAfterStop;
        return 0;
    }
    unsigned long remove(const std::wstring& name) override {
        calls.push_back(L"remove " + name);
        return failure(L"remove");
    }
    unsigned long registerEventSource(const std::wstring& name, const std::wstring& messageFile) override {
        calls.push_back(L"register events " + name + L" " + messageFile);
        return failure(L"register events");
    }
    unsigned long unregisterEventSource(const std::wstring& name) override {
        calls.push_back(L"unregister events " + name);
        return failure(L"unregister events");
    }
    void pause(unsigned milliseconds) override {
        ++pauses;
        pausedMs += milliseconds;
    }

    // The error an operation answers ("configure <kind number>" for one level).
    std::map<std::wstring, unsigned long> failures;
    std::vector<platform::ServiceState> states;
    // The states that follow an accepted start or stop request, when given.
    std::vector<platform::ServiceState> statesAfterStart;
    std::vector<platform::ServiceState> statesAfterStop;
    // The rest of every status answered, and the registered command line.
    std::uint32_t processId = 0;
    std::uint32_t win32ExitCode = 0;
    std::uint32_t serviceExitCode = 0;
    std::uint32_t waitHintMs = 0;
    bool progress = true;
    std::wstring registeredCommandLine;
    std::vector<std::wstring> calls;
    std::vector<platform::ServiceDefinition> created;
    std::vector<platform::ServiceOption> options;
    unsigned pauses = 0;
    unsigned long pausedMs = 0;

private:
    std::uint32_t m_checkpoint = 0;

    unsigned long failure(const std::wstring& operation) const {
        auto found = failures.find(operation);
        return found == failures.end() ? 0 : found->second;
    }
};

// A service process's manager: the dispatcher calls the main function on a
// thread of its own with `startArguments`, and returns when it has returned;
// controls are sent from the test; the process's end throws ProcessExit.
class FakeServiceHost : public platform::ServiceHost {
public:
    FakeServiceHost() { platform::setServiceHost(this); }
    ~FakeServiceHost() override { platform::setServiceHost(nullptr); }

    bool startedByManager() override { return byManager; }
    unsigned long runDispatcher(platform::ServiceMainFunction main) override {
        if (dispatcherError) return dispatcherError;
        std::unique_ptr<platform::Thread> thread = platform::Thread::start([&] { main(startArguments); });
        thread->join();
        return 0;
    }
    unsigned long registerHandler(const std::wstring& name, platform::ServiceControlHandler handler) override {
        platform::MutexLock hold(m_lock);
        registeredName = name;
        m_handler = std::move(handler);
        return registerError;
    }
    unsigned long report(const platform::ServiceStatus& status) override {
        if (onReport) onReport(status);
        platform::MutexLock hold(m_lock);
        m_statuses.push_back(status);
        return 0;
    }
    // The process's own handles stay as they are: the test writes to the
    // pipes through writeOutput.
    unsigned long redirectOutput(platform::OutputPipe& output, platform::OutputPipe& error) override {
        platform::MutexLock hold(m_lock);
        m_output = &output;
        m_error = &error;
        ++redirects;
        return 0;
    }
    void releaseOutput(platform::OutputPipe& output, platform::OutputPipe& error) override {
        platform::MutexLock hold(m_lock);
        releasedAfterReports = m_statuses.size();
        output.closeWriteEnd();
        error.closeWriteEnd();
        m_output = m_error = nullptr;
    }
    // Writes as the program does to its standard output and error; false
    // when they are not pipes (before the redirection, after the release).
    bool writeOutput(const std::string& output, const std::string& error) {
        platform::MutexLock hold(m_lock);
        return m_output && m_output->write(output.data(), output.size()) && m_error->write(error.data(), error.size());
    }
    void logErrorEvent(const std::wstring& source, const std::wstring& text) override {
        platform::MutexLock hold(m_lock);
        events.push_back(source + L": " + text);
    }
    [[noreturn]] void endProcess(int code) override {
        {
            platform::MutexLock hold(m_lock);
            endCodes.push_back(code);
        }
        if (beforeEnd) beforeEnd();
        throw ProcessExit{code};
    }

    // Sends a control request as the manager does, on the calling thread.
    bool control(platform::ServiceControl control) {
        platform::ServiceControlHandler handler;
        {
            platform::MutexLock hold(m_lock);
            handler = m_handler;
        }
        return handler && handler(control);
    }
    std::vector<platform::ServiceStatus> statuses() {
        platform::MutexLock hold(m_lock);
        return m_statuses;
    }
    // Waits (10 s at most) until the state has been reported.
    bool waitFor(platform::ServiceState state) {
        for (int i = 0; i < 1000; ++i) {
            for (const platform::ServiceStatus& status : statuses())
                if (status.state == state) return true;
            platform::Event().wait(10);
        }
        return false;
    }

    bool byManager = true;
    unsigned long dispatcherError = 0;
    unsigned long registerError = 0;
    std::vector<std::wstring> startArguments;
    std::function<void(const platform::ServiceStatus&)> onReport;
    std::function<void()> beforeEnd;
    // Written by the service's threads; read once the run has returned.
    std::wstring registeredName;
    int redirects = 0;
    std::size_t releasedAfterReports = SIZE_MAX;  // how many reports came before the release
    std::vector<std::wstring> events;
    std::vector<int> endCodes;

private:
    platform::Mutex m_lock;
    platform::ServiceControlHandler m_handler;
    std::vector<platform::ServiceStatus> m_statuses;
    platform::OutputPipe* m_output = nullptr;
    platform::OutputPipe* m_error = nullptr;
};

}  // namespace tovik::test
