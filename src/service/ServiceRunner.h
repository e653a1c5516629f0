// The console program started by the service control manager: it enters the
// dispatcher at once, reports start-pending while a worker thread reads the
// ".lap" file and creates the JVM, running just before main is called, and
// stopped once, with the Java program's exit code, whichever way it ends.
// A stop, shutdown or pre-shutdown request asks the Java program to end
// (initiateExit, else System.exit(0)) and ends the process itself when the
// program has not ended within the stop timeout.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/Properties.h"
#include "platform/Services.h"
#include "platform/Threads.h"
#include "service/OutputCapture.h"

namespace tovik {

class ServiceRunner {
public:
    // How often the pending states advance their checkpoint.
    static constexpr unsigned kTickMs = 1000;
    // How long the service control manager is told to wait for the next one.
    static constexpr unsigned kWaitHintMs = 10000;

    // The launch of one record: its JVM was chosen with this log.
    using RecordLaunch = std::function<void(Properties& properties, const std::vector<std::wstring>& choiceLog)>;
    // Reads the record of an argument vector (the ".lap" file, the JVM's
    // choice) and runs `launch` with it; the record lives until it returns.
    using SessionOpener = std::function<void(const std::vector<std::wstring>& argv, const RecordLaunch& launch)>;

    // `argv`: the program's path (never missing), the marker, the arguments
    // the service was installed with. The service's control manager is
    // platform::serviceHost(); `openSession` reads the service's record.
    ServiceRunner(std::vector<std::wstring> argv, SessionOpener openSession);
    ~ServiceRunner();
    ServiceRunner(const ServiceRunner&) = delete;
    ServiceRunner& operator=(const ServiceRunner&) = delete;

    // Runs the service on the process's first thread; returns once the
    // service has stopped and the process may end, with its exit code.
    int run();

private:
    class FailureSink;

    // On the dispatcher's thread: registers, reports, starts the worker and
    // advances the pending states' checkpoints until the end.
    void serviceMain(const std::vector<std::wstring>& arguments);
    // On the worker thread: the record, then its launch.
    void work(const std::vector<std::wstring>& startArguments);
    // The log files and the launch of the service's record.
    void launch(Properties& properties, const std::vector<std::wstring>& choiceLog);
    bool control(platform::ServiceControl control);
    void requestStop();
    // On the stop thread: initiateExit(0), else System.exit(0).
    void askJavaToEnd();
    void tick();
    void running();
    // The one report of the end: true from the call that made it.
    bool ended(int code);
    // A failure of the launcher: the error log, the event log, the end.
    // Called once: by the failure gate's first failure, or where no other
    // thread of the service runs yet.
    void failed(const std::wstring& text);
    void writeErrorLog(const std::wstring& text);
    // A line straight to a log file, past the pipes (from their threads).
    static void appendLogLine(const std::wstring& file, const std::wstring& text);
    // With m_lock held.
    void reportLocked(platform::ServiceState state, std::uint32_t win32ExitCode = 0, std::uint32_t serviceExitCode = 0);

    std::vector<std::wstring> m_argv;
    SessionOpener m_openSession;
    platform::ServiceHost& m_host;

    platform::Mutex m_lock;  // what follows up to m_stopper, and the reports
    bool m_registered = false;
    bool m_ending = false;  // the end is being reported
    platform::ServiceState m_state = platform::ServiceState::StartPending;
    std::uint32_t m_checkpoint = 0;
    unsigned m_stopTimeoutSeconds;
    std::wstring m_name;
    std::wstring m_logFolder;
    std::wstring m_errorLog;
    std::unique_ptr<platform::Thread> m_stopper;

    OutputCapture m_capture;
    std::atomic<int> m_exitCode{0};
    platform::Event m_endReported;
    platform::Event m_mainReturned;
};

}  // namespace tovik
