// The service control manager: installing, querying, stopping and removing a
// service, and the service process's side of it (the dispatcher, control
// requests, status reports), its standard streams and the event log.
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <tlhelp32.h>

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "platform/Services.h"
#include "platform/win32/OutputPipe.h"
#include "platform/Threads.h"
#include "platform/win32/Handles.h"

namespace tovik::platform {
namespace {

win32::ServiceHandle openService(const std::wstring& name, DWORD access, DWORD& error) {
    win32::ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!manager) {
        error = GetLastError();
        return nullptr;
    }
    win32::ServiceHandle service(OpenServiceW(manager.get(), name.c_str(), access));
    if (!service) error = GetLastError();
    return service;
}

ServiceState stateOf(DWORD state) {
    switch (state) {
        case SERVICE_STOPPED: return ServiceState::Stopped;
        case SERVICE_START_PENDING: return ServiceState::StartPending;
        case SERVICE_STOP_PENDING: return ServiceState::StopPending;
        case SERVICE_RUNNING: return ServiceState::Running;
        default: return ServiceState::Other;
    }
}

DWORD systemState(ServiceState state) {
    switch (state) {
        case ServiceState::Stopped: return SERVICE_STOPPED;
        case ServiceState::StartPending: return SERVICE_START_PENDING;
        case ServiceState::StopPending: return SERVICE_STOP_PENDING;
        case ServiceState::Running:
        case ServiceState::Other: break;
    }
    return SERVICE_RUNNING;
}

}  // namespace

unsigned long ServiceManager::create(const ServiceDefinition& definition) {
    win32::ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT | SC_MANAGER_CREATE_SERVICE));
    if (!manager) return GetLastError();
    // No password: LocalSystem, the local and network service accounts and
    // virtual accounts have none.
    win32::ServiceHandle service(CreateServiceW(
        manager.get(), definition.name.c_str(), definition.displayName.c_str(), SERVICE_QUERY_STATUS,
        SERVICE_WIN32_OWN_PROCESS, definition.automaticStart ? SERVICE_AUTO_START : SERVICE_DEMAND_START,
        SERVICE_ERROR_NORMAL, definition.commandLine.c_str(), nullptr, nullptr, nullptr,
        definition.account.empty() ? nullptr : definition.account.c_str(), nullptr));
    return service ? 0 : GetLastError();
}

unsigned long ServiceManager::configure(const std::wstring& name, const ServiceOption& option) {
    using Kind = ServiceOption::Kind;
    // Restart actions need the right to start the service.
    DWORD error = 0;
    win32::ServiceHandle service =
        openService(name, SERVICE_CHANGE_CONFIG | (option.kind == Kind::FailureActions ? SERVICE_START : 0), error);
    if (!service) return error;

    std::wstring text = option.text;
    SERVICE_DESCRIPTIONW description{&text[0]};
    SERVICE_PRESHUTDOWN_INFO preshutdown{option.milliseconds};
    std::vector<SC_ACTION> actions;
    for (std::uint32_t delay : option.restartDelaysMs) actions.push_back({SC_ACTION_RESTART, delay});
    SERVICE_FAILURE_ACTIONSW failureActions{option.resetSeconds, nullptr, nullptr,
                                            static_cast<DWORD>(actions.size()), actions.data()};
    SERVICE_FAILURE_ACTIONS_FLAG onErrorExit{TRUE};
    SERVICE_DELAYED_AUTO_START_INFO delayed{TRUE};
    struct Level {
        DWORD level;
        void* info;
    };
    Level level{};
    switch (option.kind) {
        case Kind::Description: level = {SERVICE_CONFIG_DESCRIPTION, &description}; break;
        case Kind::PreshutdownTimeout: level = {SERVICE_CONFIG_PRESHUTDOWN_INFO, &preshutdown}; break;
        case Kind::FailureActions: level = {SERVICE_CONFIG_FAILURE_ACTIONS, &failureActions}; break;
        case Kind::FailureActionsOnErrorExit: level = {SERVICE_CONFIG_FAILURE_ACTIONS_FLAG, &onErrorExit}; break;
        case Kind::DelayedAutomaticStart: level = {SERVICE_CONFIG_DELAYED_AUTO_START_INFO, &delayed}; break;
    }
    return ChangeServiceConfig2W(service.get(), level.level, level.info) ? 0 : GetLastError();
}

unsigned long ServiceManager::query(const std::wstring& name, ServiceStatus& status) {
    DWORD error = 0;
    win32::ServiceHandle service = openService(name, SERVICE_QUERY_STATUS, error);
    if (!service) return error;
    SERVICE_STATUS_PROCESS current{};
    DWORD needed = 0;
    if (!QueryServiceStatusEx(service.get(), SC_STATUS_PROCESS_INFO, reinterpret_cast<LPBYTE>(&current),
                              sizeof current, &needed))
        return GetLastError();
    status.state = stateOf(current.dwCurrentState);
    status.checkpoint = current.dwCheckPoint;
    status.waitHintMs = current.dwWaitHint;
    status.win32ExitCode = current.dwWin32ExitCode;
    status.serviceExitCode = current.dwServiceSpecificExitCode;
    status.processId = current.dwProcessId;
    return 0;
}

unsigned long ServiceManager::commandLine(const std::wstring& name, std::wstring& commandLine) {
    DWORD error = 0;
    win32::ServiceHandle service = openService(name, SERVICE_QUERY_CONFIG, error);
    if (!service) return error;
    DWORD needed = 0;
    QueryServiceConfigW(service.get(), nullptr, 0, &needed);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return GetLastError();
    // QUERY_SERVICE_CONFIGW holds pointers: the buffer is aligned for them.
    std::vector<std::uint64_t> buffer(needed / sizeof(std::uint64_t) + 1);
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
    if (!QueryServiceConfigW(service.get(), config, static_cast<DWORD>(buffer.size() * sizeof(std::uint64_t)),
                             &needed))
        return GetLastError();
    commandLine = config->lpBinaryPathName ? config->lpBinaryPathName : L"";
    return 0;
}

unsigned long ServiceManager::start(const std::wstring& name) {
    DWORD error = 0;
    win32::ServiceHandle service = openService(name, SERVICE_START, error);
    if (!service) return error;
    return StartServiceW(service.get(), 0, nullptr) ? 0 : GetLastError();
}

unsigned long ServiceManager::stop(const std::wstring& name) {
    DWORD error = 0;
    win32::ServiceHandle service = openService(name, SERVICE_STOP, error);
    if (!service) return error;
    SERVICE_STATUS status{};
    return ControlService(service.get(), SERVICE_CONTROL_STOP, &status) ? 0 : GetLastError();
}

unsigned long ServiceManager::remove(const std::wstring& name) {
    DWORD error = 0;
    win32::ServiceHandle service = openService(name, DELETE, error);
    if (!service) return error;
    return DeleteService(service.get()) ? 0 : GetLastError();
}

namespace {

const std::wstring kEventSources = L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\";

}  // namespace

unsigned long ServiceManager::registerEventSource(const std::wstring& name, const std::wstring& messageFile) {
    HKEY created = nullptr;
    LONG error = RegCreateKeyExW(HKEY_LOCAL_MACHINE, (kEventSources + name).c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                                 nullptr, &created, nullptr);
    if (error != ERROR_SUCCESS) return static_cast<unsigned long>(error);
    win32::RegistryKey key(created);
    const DWORD bytes = static_cast<DWORD>((messageFile.size() + 1) * sizeof(wchar_t));
    error = RegSetValueExW(key.get(), L"EventMessageFile", 0, REG_EXPAND_SZ,
                           reinterpret_cast<const BYTE*>(messageFile.c_str()), bytes);
    if (error != ERROR_SUCCESS) return static_cast<unsigned long>(error);
    const DWORD types = EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE | EVENTLOG_INFORMATION_TYPE;
    error = RegSetValueExW(key.get(), L"TypesSupported", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&types),
                           sizeof types);
    return static_cast<unsigned long>(error);
}

unsigned long ServiceManager::unregisterEventSource(const std::wstring& name) {
    return static_cast<unsigned long>(RegDeleteKeyW(HKEY_LOCAL_MACHINE, (kEventSources + name).c_str()));
}

void ServiceManager::pause(unsigned milliseconds) { Sleep(milliseconds); }

// ---- the service process ----------------------------------------------------

namespace {

// The system calls the service's main function and its control handler with
// the WINAPI convention and without a context of the launcher's: they reach
// the functions the host was given through these.
ServiceMainFunction s_serviceMain;
ServiceControlHandler s_controlHandler;
std::atomic<SERVICE_STATUS_HANDLE> s_statusHandle{nullptr};

void WINAPI serviceMainRoutine(DWORD count, LPWSTR* values) {
    std::vector<std::wstring> arguments;
    for (DWORD i = 0; i < count; ++i) arguments.emplace_back(values[i] ? values[i] : L"");
    if (s_serviceMain) s_serviceMain(arguments);
}

DWORD WINAPI controlRoutine(DWORD code, DWORD, LPVOID, LPVOID) {
    ServiceControl control = ServiceControl::Other;
    switch (code) {
        case SERVICE_CONTROL_STOP: control = ServiceControl::Stop; break;
        case SERVICE_CONTROL_SHUTDOWN: control = ServiceControl::Shutdown; break;
        case SERVICE_CONTROL_PRESHUTDOWN: control = ServiceControl::Preshutdown; break;
        case SERVICE_CONTROL_INTERROGATE: control = ServiceControl::Interrogate; break;
        default: break;
    }
    return s_controlHandler && s_controlHandler(control) ? NO_ERROR : ERROR_CALL_NOT_IMPLEMENTED;
}

// The files standard output and error go to, for the rest of the process.
// Where standard output and error go once the pipes are released.
win32::FileHandle s_nullDevice;

using OpenOsfHandleFunction = int(__cdecl*)(std::intptr_t handle, int flags);
using Dup2Function = int(__cdecl*)(int from, int to);
using CloseFunction = int(__cdecl*)(int descriptor);

template <class Function>
Function procedure(HMODULE module, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Gives a C run-time already loaded in the process the files as its
// descriptors 1 and 2 (a run-time loaded later takes the standard handles).
void redirectRuntime(const wchar_t* runtime, HANDLE output, HANDLE error) {
    HMODULE module = GetModuleHandleW(runtime);
    if (!module) return;
    const auto openOsfHandle = procedure<OpenOsfHandleFunction>(module, "_open_osfhandle");
    const auto dup2 = procedure<Dup2Function>(module, "_dup2");
    const auto close = procedure<CloseFunction>(module, "_close");
    if (!openOsfHandle || !dup2 || !close) return;
    const std::pair<HANDLE, int> targets[] = {{output, 1}, {error, 2}};
    for (const auto& [file, descriptor] : targets) {
        // The run-time owns what it is given: a duplicate of the handle.
        HANDLE copy = nullptr;
        if (!DuplicateHandle(GetCurrentProcess(), file, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
            continue;
        const int opened = openOsfHandle(reinterpret_cast<std::intptr_t>(copy), _O_WRONLY | _O_APPEND | _O_TEXT);
        if (opened < 0) {
            CloseHandle(copy);
            continue;
        }
        dup2(opened, descriptor);
        if (opened != descriptor) close(opened);
    }
}

// Gives one of the launcher's own run-time streams, which began without a
// handle, the descriptor that now holds a file. mingw-w64's msvcrt lets the
// stream's descriptor be set; the Universal C run-time's streams (the ARM64
// build's) are opaque: the stream is reopened on NUL and its new descriptor
// made a copy of the given one.
void attachStream(FILE* stream, int descriptor) {
    if (_fileno(stream) >= 0) return;
#ifdef _UCRT
    if (_wfreopen(L"NUL", L"w", stream)) _dup2(descriptor, _fileno(stream));
#else
    stream->_file = descriptor;
#endif
}

}  // namespace

bool ServiceHost::startedByManager() {
    win32::FileHandle snapshot = win32::ownFile(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return false;
    auto find = [&](DWORD id, PROCESSENTRY32W& entry) {
        entry = PROCESSENTRY32W{};
        entry.dwSize = sizeof entry;
        for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry))
            if (entry.th32ProcessID == id) return true;
        return false;
    };
    PROCESSENTRY32W own;
    PROCESSENTRY32W parent;
    // The service control manager (services.exe) starts every service process.
    return find(GetCurrentProcessId(), own) && find(own.th32ParentProcessID, parent) &&
           lstrcmpiW(parent.szExeFile, L"services.exe") == 0;
}

unsigned long ServiceHost::runDispatcher(ServiceMainFunction main) {
    s_serviceMain = std::move(main);
    // A process of its own serves one service, whatever name the table gives.
    wchar_t anyName[] = L"";
    SERVICE_TABLE_ENTRYW table[] = {{anyName, serviceMainRoutine}, {nullptr, nullptr}};
    return StartServiceCtrlDispatcherW(table) ? 0 : GetLastError();
}

unsigned long ServiceHost::registerHandler(const std::wstring& name, ServiceControlHandler handler) {
    s_controlHandler = std::move(handler);
    SERVICE_STATUS_HANDLE status = RegisterServiceCtrlHandlerExW(name.c_str(), controlRoutine, nullptr);
    if (!status) return GetLastError();
    s_statusHandle = status;
    return 0;
}

unsigned long ServiceHost::report(const ServiceStatus& status) {
    SERVICE_STATUS current{};
    current.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    current.dwCurrentState = systemState(status.state);
    current.dwControlsAccepted = status.state == ServiceState::Running
                                     ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN | SERVICE_ACCEPT_PRESHUTDOWN
                                     : 0;
    current.dwWin32ExitCode = status.win32ExitCode;
    current.dwServiceSpecificExitCode = status.serviceExitCode;
    current.dwCheckPoint = status.checkpoint;
    current.dwWaitHint = status.waitHintMs;
    return SetServiceStatus(s_statusHandle.load(), &current) ? 0 : GetLastError();
}

// Points the standard handles and every C run-time's descriptors 1 and 2 at
// the two handles.
void pointStandardOutput(HANDLE output, HANDLE error) {
    // The Java program's System.out and System.err take the standard handles
    // when the JVM starts; programs it starts can inherit them.
    SetStdHandle(STD_OUTPUT_HANDLE, output);
    SetStdHandle(STD_ERROR_HANDLE, error);
    // The JVM's own messages go through its C run-time's descriptors, and
    // libraries of the launcher's run-time write to its streams, which began
    // without a handle.
    for (const wchar_t* runtime : {L"msvcrt.dll", L"ucrtbase.dll", L"msvcr100.dll", L"msvcr120.dll"})
        redirectRuntime(runtime, output, error);
    attachStream(stdout, 1);
    attachStream(stderr, 2);
}

unsigned long ServiceHost::redirectOutput(OutputPipe& output, OutputPipe& error) {
    if (!output.impl().writeEnd || !error.impl().writeEnd) return ERROR_INVALID_HANDLE;
    pointStandardOutput(output.impl().writeEnd.get(), error.impl().writeEnd.get());
    return 0;
}

void ServiceHost::releaseOutput(OutputPipe& output, OutputPipe& error) {
    fflush(stdout);
    fflush(stderr);
    if (!s_nullDevice)
        s_nullDevice = win32::ownFile(CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    // The run-times are given copies; the standard handles stay the null
    // device's own until the process ends.
    if (s_nullDevice) pointStandardOutput(s_nullDevice.get(), s_nullDevice.get());
    else {
        SetStdHandle(STD_OUTPUT_HANDLE, nullptr);
        SetStdHandle(STD_ERROR_HANDLE, nullptr);
    }
    output.closeWriteEnd();
    error.closeWriteEnd();
}

void ServiceHost::logErrorEvent(const std::wstring& source, const std::wstring& text) {
    win32::EventSource events(RegisterEventSourceW(nullptr, source.c_str()));
    if (!events) return;
    const wchar_t* strings[] = {text.c_str()};
    // Event 1 of the programs' message table shows the text as it is.
    ReportEventW(events.get(), EVENTLOG_ERROR_TYPE, 0, 1, nullptr, 1, 0, strings, nullptr);
}

}  // namespace tovik::platform
