/*
 * Queries, starts, stops and restarts the configured service through the service manager. Each
 * action reads the current state and throws LauncherError when the service's command line runs
 * another executable. It then asks the manager and polls with waitStarted or waitStopped until the
 * wanted state, a time limit or a failed query. status maps each state to a line and an exit code
 * through kStates. A start that ends in Stopped is explained from the exit codes and the last line
 * of the error log.
 */
#include "service/ServiceControlCommand.h"

#include <algorithm>

#include "base/LauncherError.h"
#include "base/TextReaders.h"
#include "base/Utf8Text.h"
#include "config/Properties.h"
#include "platform/DecimalText.h"
#include "platform/Files.h"
#include "platform/SystemErrors.h"
#include "service/ServiceInstaller.h"

namespace tovik {
namespace {

using platform::ServiceState;
using platform::ServiceStatus;

// How much of the end of the error log is read for its last line.
constexpr std::size_t kLogTailBytes = 4096;

// The status line of each state after "<service>: ", and the exit code.
const struct {
    ServiceState state;
    const wchar_t* text;
    int exitCode;
} kStates[] = {
    {ServiceState::Running, L"running", kStatusActive},
    {ServiceState::StartPending, L"start pending", kStatusActive},
    {ServiceState::StopPending, L"stop pending", kStatusActive},
    {ServiceState::Stopped, L"stopped", kStatusStopped},
    // Paused or pausing: services of the launcher never are.
    {ServiceState::Other, L"paused", kStatusActive},
};

// For process id 4120 this gives " (process 4120)", appended after the state text.
std::wstring processText(const ServiceStatus& status) {
    return L" (process " + platform::decimalText(status.processId) + L")";
}

// The arguments are taken by value so they can be lower-cased. With kPathsIgnoreCase,
// "C:\T\App.exe" and "c:\t\app.exe" compare equal.
bool samePath(std::wstring a, std::wstring b) {
    if (platform::kPathsIgnoreCase) {
        a = toLowerAscii(std::move(a));
        b = toLowerAscii(std::move(b));
    }
    return a == b;
}

}  // namespace

// Returns the first token of a command line. `"C:\Program Files\t.exe" -x` gives C:\Program
// Files\t.exe, `C:\t.exe -x` gives C:\t.exe, and a line of blanks gives an empty string. A quote
// that is never closed runs to the end.
std::wstring commandLineExecutable(const std::wstring& commandLine) {
    const std::size_t begin = commandLine.find_first_not_of(L" \t");
    if (begin == std::wstring::npos) return std::wstring();
    if (commandLine[begin] == L'"') {
        const std::size_t end = commandLine.find(L'"', begin + 1);
        // begin is the quote itself, so end - begin - 1 counts only the characters between the
        // quotes.
        return commandLine.substr(begin + 1, end == std::wstring::npos ? std::wstring::npos : end - begin - 1);
    }
    const std::size_t end = commandLine.find_first_of(L" \t", begin);
    return commandLine.substr(begin, end == std::wstring::npos ? std::wstring::npos : end - begin);
}

// Empty when the file cannot be opened, is empty or cannot be read. When the tail holds no line
// break after trimming, the whole tail is returned, and it may begin partway through a line.
std::wstring lastLineOfFile(const std::wstring& path) {
    platform::RandomAccessFile file;
    if (!file.open(path) || file.size() == 0) return std::wstring();
    const std::uint64_t size = file.size();
    // A file of 10000 bytes is read from offset 5904; a file of 100 bytes is read whole.
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(size, kLogTailBytes));
    std::string bytes;
    if (!file.readAt(size - count, count, bytes)) return std::wstring();
    std::wstring text = wideFromUtf8(bytes);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
    const std::size_t lineBreak = text.find_last_of(L"\r\n");
    return lineBreak == std::wstring::npos ? text : text.substr(lineBreak + 1);
}

ServiceControlCommand::ServiceControlCommand(const Properties& properties)
    : m_settings(ServiceSettings::read(properties)),
      m_executable(properties.getFullPathAndNameOfExe()),
      m_manager(platform::serviceManager()) {
    // The name is checked before any call to the manager, so an empty name is never queried.
    if (m_settings.name.empty()) throw LauncherError(L"No service is configured: set tovik.service.name.");
}

// Start and Stop append to one result. Restart therefore reports the stop's line and then the
// start's, and a throw from stop skips the start.
ServiceControlResult ServiceControlCommand::run(ServiceAction action) {
    ServiceControlResult result;
    switch (action) {
        case ServiceAction::Status: return status();
        case ServiceAction::Start: start(result); break;
        case ServiceAction::Stop: stop(result); break;
        case ServiceAction::Restart:
            stop(result);
            start(result);
            break;
    }
    return result;
}

ServiceControlResult ServiceControlCommand::status() {
    ServiceStatus status;
    if (const unsigned long error = m_manager.query(m_settings.name, status)) {
        if (error != platform::kErrorServiceDoesNotExist)
            throw LauncherError(serviceRefusal(L"Cannot query the service", m_settings.name, error));
        // A missing service is an answer, not an error; every other query error throws.
        return {{m_settings.name + L": not installed"}, kStatusNotInstalled};
    }
    requireOurs(L"Cannot query the service");
    for (const auto& entry : kStates) {
        if (entry.state != status.state) continue;
        std::wstring line = m_settings.name + L": " + entry.text;
        if (status.state == ServiceState::Running) line += processText(status);
        return {{line}, entry.exitCode};
    }
    return {{m_settings.name + L": paused"}, kStatusActive};  // not a state
}

void ServiceControlCommand::start(ServiceControlResult& result) {
    const wchar_t* what = L"Cannot start the service";
    ServiceStatus status = current(what);
    requireOurs(what);
    if (status.state == ServiceState::Running) {
        result.lines.push_back(L"The service " + m_settings.name + L" is running already" + processText(status));
        return;
    }
    // A service that is stopping is started once it has stopped.
    if (status.state == ServiceState::StopPending) {
        status = waitStopped(status);
        if (status.state != ServiceState::Stopped)
            throw LauncherError(what + (L" " + m_settings.name) + L": it is still stopping. Seconds waited: " +
                                platform::decimalText(m_settings.stopTimeoutSeconds + kStopMarginSeconds));
    }
    // A service that is not Stopped here, for example StartPending, is not started again and goes
    // straight to the wait below.
    if (status.state == ServiceState::Stopped) {
        const unsigned long error = m_manager.start(m_settings.name);
        // Started meanwhile by another: waited for as well.
        if (error != 0 && error != platform::kErrorServiceAlreadyRunning)
            throw LauncherError(serviceRefusal(what, m_settings.name, error));
        // The manager's start gives only an error code, so the state is read again before waiting.
        status = current(what);
    }
    // waitStarted returns the status unchanged unless the service is StartPending.
    status = waitStarted(status);
    if (status.state == ServiceState::Running) {
        result.lines.push_back(L"Started the service " + m_settings.name + processText(status));
        return;
    }
    if (status.state == ServiceState::Stopped) throw LauncherError(what + (L" " + m_settings.name) + L": " + whyStopped(status));
    // m_startWaitedMs was left by waitStarted, so the seconds reported are the ones that call
    // actually polled.
    throw LauncherError(what + (L" " + m_settings.name) + L": it has not reported that it runs. Seconds waited: " +
                        platform::decimalText(m_startWaitedMs / 1000));
}

void ServiceControlCommand::stop(ServiceControlResult& result) {
    const wchar_t* what = L"Cannot stop the service";
    ServiceStatus status = current(what);
    requireOurs(what);
    // A starting service takes no stop: it is stopped once it runs.
    if (status.state == ServiceState::StartPending) status = waitStarted(status);
    if (status.state == ServiceState::Stopped) {
        result.lines.push_back(L"The service " + m_settings.name + L" is stopped already");
        return;
    }
    // A StopPending service is only waited for, with no second stop sent.
    if (status.state != ServiceState::StopPending) {
        const unsigned long error = m_manager.stop(m_settings.name);
        // Stopped or stopping meanwhile, or still starting: waited for all the
        // same (a starting service of the launcher's ends when its start does).
        if (error != 0 && error != platform::kErrorServiceNotActive &&
            error != platform::kErrorServiceCannotAcceptControl && error != platform::kErrorInvalidServiceControl)
            throw LauncherError(serviceRefusal(what, m_settings.name, error));
        status = current(what);
    }
    status = waitStopped(status);
    if (status.state != ServiceState::Stopped)
        throw LauncherError(what + (L" " + m_settings.name) + L": it has not stopped in time. Seconds waited: " +
                            platform::decimalText(m_settings.stopTimeoutSeconds + kStopMarginSeconds));
    result.lines.push_back(L"Stopped the service " + m_settings.name);
}

ServiceStatus ServiceControlCommand::current(const wchar_t* what) {
    ServiceStatus status;
    if (const unsigned long error = m_manager.query(m_settings.name, status))
        throw LauncherError(serviceRefusal(what, m_settings.name, error));
    return status;
}

void ServiceControlCommand::requireOurs(const wchar_t* what) {
    std::wstring commandLine;
    if (const unsigned long error = m_manager.commandLine(m_settings.name, commandLine))
        throw LauncherError(serviceRefusal(what, m_settings.name, error));
    if (samePath(commandLineExecutable(commandLine), m_executable)) return;
    throw LauncherError(what + (L" " + m_settings.name) +
                        L": the service of this name runs another program, not this one: " + commandLine);
}

ServiceStatus ServiceControlCommand::waitStopped(ServiceStatus status) {
    // The limit is (stopTimeoutSeconds + kStopMarginSeconds) × 1000 ms. The loop counts only the
    // pauses of kPollMs, not the time the queries take.
    const unsigned long limitMs = (m_settings.stopTimeoutSeconds + kStopMarginSeconds) * 1000ul;
    // A service that cannot be asked any more has gone as far as it can be seen.
    for (unsigned long waited = 0; status.state != ServiceState::Stopped && waited < limitMs; waited += kPollMs) {
        m_manager.pause(kPollMs);
        // A failed query ends the wait with the last status seen, which the caller then reports as
        // not stopped.
        if (m_manager.query(m_settings.name, status) != 0) break;
    }
    return status;
}

// Ends when the state leaves StartPending, when kStartLimitSeconds have been polled, or when the
// checkpoint has not moved for the longer of the service's wait hint and kShortestStallMs. Any
// move of the checkpoint resets sinceProgress to 0.
ServiceStatus ServiceControlCommand::waitStarted(ServiceStatus status) {
    const unsigned long limitMs = kStartLimitSeconds * 1000ul;
    unsigned long sinceProgress = 0;
    m_startWaitedMs = 0;
    // waited refers to m_startWaitedMs, so the count survives the call for start's message.
    for (unsigned long& waited = m_startWaitedMs; status.state == ServiceState::StartPending && waited < limitMs;
         waited += kPollMs) {
        const std::uint32_t checkpoint = status.checkpoint;
        // stallMs is taken from the latest status each round, so a new wait hint from the service
        // counts at once.
        const unsigned long stallMs = std::max<unsigned long>(status.waitHintMs, kShortestStallMs);
        if (sinceProgress >= stallMs) break;
        m_manager.pause(kPollMs);
        if (m_manager.query(m_settings.name, status) != 0) break;
        sinceProgress = status.checkpoint == checkpoint ? sinceProgress + kPollMs : 0;
    }
    return status;
}

std::wstring ServiceControlCommand::whyStopped(const ServiceStatus& status) const {
    // kErrorServiceSpecific means the service gave its own code in serviceExitCode. Any other
    // nonzero code is a system error, and zero means it stopped without a code.
    const bool ownCode = status.win32ExitCode == platform::kErrorServiceSpecific;
    std::wstring why = ownCode ? L"it stopped with exit code " + platform::decimalText(status.serviceExitCode)
                       : status.win32ExitCode != 0
                           ? L"it stopped with system error " + platform::decimalText(status.win32ExitCode)
                           : std::wstring(L"it stopped again at once");
    const std::wstring line = lastLineOfFile(m_settings.errorLog());
    // The log's last line is added only when it is not empty, to show what the program itself
    // wrote before stopping.
    if (!line.empty()) why += L"; the last line of its error log " + m_settings.errorLog() + L": " + line;
    return why;
}

}  // namespace tovik
