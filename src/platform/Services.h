// The service control manager, as an installer and as a service process
// see it. On Linux there is none: its operations answer kErrorNotSupported.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tovik::platform {

class OutputPipe;

// What installing a service registers.
struct ServiceDefinition {
    std::wstring name;
    std::wstring displayName;
    // The executable's quoted full path and the arguments, as one command line.
    std::wstring commandLine;
    bool automaticStart = true;  // else started on demand
    std::wstring account;        // empty: LocalSystem
};

// One setting beyond the definition, each its own configuration level (which
// a system may not support: kErrorInvalidLevel).
struct ServiceOption {
    enum class Kind {
        Description,       // text
        PreshutdownTimeout,  // milliseconds
        // Restart after each delay in turn (the last for every later
        // failure); the failure count starts again after resetSeconds.
        FailureActions,
        // The failure actions also apply when the service stops with an error
        // code of its own, not only when its process ends unexpectedly.
        FailureActionsOnErrorExit,
        DelayedAutomaticStart,
    };
    Kind kind = Kind::Description;
    std::wstring text;
    std::uint32_t milliseconds = 0;
    std::vector<std::uint32_t> restartDelaysMs;
    std::uint32_t resetSeconds = 0;
};

enum class ServiceState { Stopped, StartPending, StopPending, Running, Other };

struct ServiceStatus {
    ServiceState state = ServiceState::Stopped;
    std::uint32_t checkpoint = 0;
    std::uint32_t waitHintMs = 0;
    std::uint32_t win32ExitCode = 0;    // kErrorServiceSpecific with serviceExitCode
    std::uint32_t serviceExitCode = 0;
    std::uint32_t processId = 0;  // 0 while the service has no process
};

// The service control manager of the local machine. Each operation opens what
// it needs and answers 0 or the system's error code. Tests replace it.
class ServiceManager {
public:
    virtual ~ServiceManager();
    virtual unsigned long create(const ServiceDefinition& service);
    virtual unsigned long configure(const std::wstring& name, const ServiceOption& option);
    virtual unsigned long query(const std::wstring& name, ServiceStatus& status);
    // The command line the service is registered with (its binary path).
    virtual unsigned long commandLine(const std::wstring& name, std::wstring& commandLine);
    // Asks the manager to start the service; returns once its process has
    // connected (start pending) or failed to.
    virtual unsigned long start(const std::wstring& name);
    // Asks the service to stop; returns without waiting.
    virtual unsigned long stop(const std::wstring& name);
    // Deletes the service; a running one goes once it has stopped.
    virtual unsigned long remove(const std::wstring& name);
    // Makes `messageFile` (a program with the launcher's message table) the
    // message file of the application event log's source `name`, and removes
    // the source again.
    virtual unsigned long registerEventSource(const std::wstring& name, const std::wstring& messageFile);
    virtual unsigned long unregisterEventSource(const std::wstring& name);
    // Waits between two queries.
    virtual void pause(unsigned milliseconds);
};
ServiceManager& serviceManager();
void setServiceManager(ServiceManager* replacement);  // nullptr restores the system's

enum class ServiceControl { Stop, Shutdown, Preshutdown, Interrogate, Other };

// Handles one control request on the dispatcher's thread and returns at once;
// false when the control is not handled.
using ServiceControlHandler = std::function<bool(ServiceControl control)>;
// The service's main function: the start arguments, the service's name first.
using ServiceMainFunction = std::function<void(const std::vector<std::wstring>& arguments)>;

// What a service process asks of the system. Tests replace it.
class ServiceHost {
public:
    virtual ~ServiceHost();
    // True when the service control manager started this process.
    virtual bool startedByManager();
    // Connects to the service control manager, which calls `main` on a thread
    // of its own; returns once the service has reported that it stopped: 0, or
    // the system's error code.
    virtual unsigned long runDispatcher(ServiceMainFunction main);
    // From `main`, first: where control requests go.
    virtual unsigned long registerHandler(const std::wstring& name, ServiceControlHandler handler);
    // Reports the state; a running service accepts stop, shutdown and
    // pre-shutdown, a pending one nothing.
    virtual unsigned long report(const ServiceStatus& status);
    // Points standard output and error (the system's handles and the C
    // run-times of the process, which programs started later inherit) at the
    // two pipes: 0 or the system's error code.
    virtual unsigned long redirectOutput(OutputPipe& output, OutputPipe& error);
    // Points standard output and error at the null device and closes the
    // pipes' own write ends: the pipes end once the programs that inherited
    // them have ended too. Late writes of the process go nowhere.
    virtual void releaseOutput(OutputPipe& output, OutputPipe& error);
    // Writes an error event with the text to the application event log.
    virtual void logErrorEvent(const std::wstring& source, const std::wstring& text);
    [[noreturn]] virtual void endProcess(int code);
};
ServiceHost& serviceHost();
void setServiceHost(ServiceHost* replacement);  // nullptr restores the system's

}  // namespace tovik::platform
