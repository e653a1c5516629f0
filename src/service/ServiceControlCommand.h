// Starting, stopping, restarting and reporting the installed service from the
// console programs (--start, --stop, --restart, --status), through the
// service control manager (platform::serviceManager()).
#pragma once

#include <string>
#include <vector>

#include "platform/Services.h"
#include "service/ServiceSettings.h"

namespace tovik {

class Properties;

enum class ServiceAction { Start, Stop, Restart, Status };

// The exit codes of the status report: those of systemctl status, which
// scripts know (running or changing, stopped, no such service).
inline constexpr int kStatusActive = 0;
inline constexpr int kStatusStopped = 3;
inline constexpr int kStatusNotInstalled = 4;

// What a command did: its lines for standard output and the exit code.
struct ServiceControlResult {
    std::vector<std::wstring> lines;
    int exitCode = 0;
};

// One command on the record's service. A failure is a LauncherError with one
// line (the process's exit code 1); a service of the name that another program
// installed is only queried, never started or stopped.
class ServiceControlCommand {
public:
    // How often the state is asked for while it changes.
    static constexpr unsigned kPollMs = 250;
    // Beyond the stop timeout, for the process to end and the manager to see it.
    static constexpr unsigned kStopMarginSeconds = 15;
    // A start that has not reported running by then is given up on...
    static constexpr unsigned kStartLimitSeconds = 300;
    // ...and so is one whose checkpoint has not moved for its wait hint, or this
    // long when the hint is shorter.
    static constexpr unsigned kShortestStallMs = 10000;

    // LauncherError when the record configures no service.
    explicit ServiceControlCommand(const Properties& properties);

    ServiceControlResult run(ServiceAction action);

private:
    ServiceControlResult status();
    // Adds its line to `result`.
    void start(ServiceControlResult& result);
    void stop(ServiceControlResult& result);

    // The service's state; the refusal of `what` when it cannot be had.
    platform::ServiceStatus current(const wchar_t* what);
    // Refuses `what` when the service of the name runs another program.
    void requireOurs(const wchar_t* what);
    // Wait while the service stops or starts, up to their limits: the state
    // it ends in.
    platform::ServiceStatus waitStopped(platform::ServiceStatus status);
    platform::ServiceStatus waitStarted(platform::ServiceStatus status);
    // Why a start ended in the stopped state: its exit code and the last
    // line of its error log.
    std::wstring whyStopped(const platform::ServiceStatus& status) const;

    ServiceSettings m_settings;
    std::wstring m_executable;
    platform::ServiceManager& m_manager;
    unsigned long m_startWaitedMs = 0;  // by the last waitStarted
};

// The executable a registered command line names: its first argument, quoted
// or not.
std::wstring commandLineExecutable(const std::wstring& commandLine);

// The last line of the text at the end of a file that is not empty; empty when
// the file cannot be read or holds no text.
std::wstring lastLineOfFile(const std::wstring& path);

}  // namespace tovik
