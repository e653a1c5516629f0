#include "service/ServiceInstaller.h"

#include <algorithm>

#include "base/LauncherError.h"
#include "config/Properties.h"
#include "platform/DecimalText.h"
#include "platform/Process.h"
#include "platform/Services.h"
#include "platform/SystemErrors.h"
#include "service/ServiceSettings.h"

namespace tovik {
namespace {

using platform::ServiceOption;
using Kind = ServiceOption::Kind;

// What the service control manager's refusals mean to whoever typed the
// command; other codes get the system's own text.
const struct {
    unsigned long code;
    const wchar_t* meaning;
} kMeanings[] = {
    {platform::kErrorAccessDenied,
     L"access is denied; run the command from an elevated command prompt (Run as administrator)"},
    {platform::kErrorNotSupported, L"this system has no Windows service control manager"},
    {platform::kErrorInvalidName, L"the name is not valid for a service (it may not hold / or \\)"},
    {platform::kErrorInvalidServiceAccount, L"the account of tovik.service.account does not exist"},
    {platform::kErrorServiceDoesNotExist, L"no service of this name is installed"},
    {platform::kErrorServiceMarkedForDelete,
     L"a service of this name has been removed but still runs; it goes once it has stopped"},
    {platform::kErrorServiceExists, L"a service of this name is installed already"},
    {platform::kErrorDuplicateServiceName, L"another service has this name or display name"},
};

std::wstring meaningOf(unsigned long code) {
    for (const auto& entry : kMeanings)
        if (entry.code == code) return entry.meaning;
    const std::wstring text = platform::systemErrorText(code);
    return text.empty() ? L"the system refused" : text;
}

std::wstring systemError(unsigned long code) { return L"System error " + platform::decimalText(code); }

// "<what> <service>: <meaning>. System error <code>"
std::wstring refusal(const std::wstring& what, const std::wstring& name, unsigned long code) {
    return what + L" " + name + L": " + meaningOf(code) + L". " + systemError(code);
}

// What the service does without a setting the system refuses. A switch
// without a default: a new kind must be given its text here.
const wchar_t* withoutSetting(Kind kind) {
    switch (kind) {
        case Kind::Description:
            return L"is installed without its description";
        case Kind::PreshutdownTimeout:
            return L"gets the system's pre-shutdown time, not the stop timeout's";
        case Kind::FailureActions:
            return L"is installed without its restart actions";
        case Kind::FailureActionsOnErrorExit:
            return L"gets its recovery actions only when its process ends unexpectedly, not when it stops with an "
                   L"error code";
        case Kind::DelayedAutomaticStart:
            return L"starts automatically without delay";
    }
    return L"";  // not a Kind
}

std::wstring optionWarning(Kind kind, const std::wstring& name, unsigned long code) {
    return L"Warning: the service " + name + L" " + withoutSetting(kind) +
           L": this system does not support the setting. " + systemError(code);
}

std::vector<ServiceOption> optionsOf(const ServiceSettings& settings) {
    std::vector<ServiceOption> options;
    if (!settings.description.empty()) {
        ServiceOption description;
        description.kind = Kind::Description;
        description.text = settings.description;
        options.push_back(description);
    }
    // At shutdown the system waits for the stop protocol, and a little more.
    ServiceOption preshutdown;
    preshutdown.kind = Kind::PreshutdownTimeout;
    preshutdown.milliseconds = (settings.stopTimeoutSeconds + 10) * 1000;
    options.push_back(preshutdown);
    const std::vector<std::uint32_t> delays = settings.restartDelaysSeconds();
    if (!delays.empty()) {
        ServiceOption restart;
        restart.kind = Kind::FailureActions;
        for (std::uint32_t seconds : delays) restart.restartDelaysMs.push_back(seconds * 1000);
        restart.resetSeconds = kRestartResetSeconds;
        options.push_back(restart);
    }
    // A Java program that ends with an error code is a failure too.
    ServiceOption onErrorExit;
    onErrorExit.kind = Kind::FailureActionsOnErrorExit;
    options.push_back(onErrorExit);
    if (settings.start() == ServiceSettings::Start::Delayed) {
        ServiceOption delayed;
        delayed.kind = Kind::DelayedAutomaticStart;
        options.push_back(delayed);
    }
    return options;
}

ServiceSettings configuredService(const Properties& properties) {
    ServiceSettings settings = ServiceSettings::read(properties);
    if (settings.name.empty()) throw LauncherError(L"No service is configured: set tovik.service.name.");
    return settings;
}

const wchar_t* startName(ServiceSettings::Start start) {
    switch (start) {
        case ServiceSettings::Start::Automatic: return L"automatic";
        case ServiceSettings::Start::Delayed: return L"delayed automatic";
        case ServiceSettings::Start::Manual: break;
    }
    return L"manual";
}

}  // namespace

std::wstring serviceCommandLine(const std::wstring& executable, const std::vector<std::wstring>& arguments) {
    // Always quoted: an unquoted path with blanks would let the system try
    // the shorter paths first (C:\Program.exe for C:\Program Files\...).
    std::wstring line = L"\"" + executable + L"\" " + kServiceMarker;
    for (const std::wstring& argument : arguments) line += L" " + platform::quoteArgument(argument);
    return line;
}

ServiceReport installService(const Properties& properties, const std::vector<std::wstring>& arguments) {
    const ServiceSettings settings = configuredService(properties);
    // Settings that are wrong are found before anything is registered.
    const ServiceSettings::Start start = settings.start();
    settings.logMaxBytes();
    settings.logKeep();
    const std::vector<ServiceOption> options = optionsOf(settings);

    platform::ServiceManager& manager = platform::serviceManager();
    platform::ServiceDefinition definition;
    definition.name = settings.name;
    definition.displayName = settings.displayName;
    definition.commandLine = serviceCommandLine(properties.getFullPathAndNameOfExe(), arguments);
    definition.automaticStart = start != ServiceSettings::Start::Manual;
    definition.account = settings.account;
    if (const unsigned long error = manager.create(definition))
        throw LauncherError(refusal(L"Cannot install the service", settings.name, error));

    ServiceReport report;
    for (const ServiceOption& option : options) {
        const unsigned long error = manager.configure(settings.name, option);
        if (error == 0) continue;
        if (error == platform::kErrorInvalidLevel) {
            report.warnings.push_back(optionWarning(option.kind, settings.name, error));
            continue;
        }
        // Half configured is not installed: the next attempt starts afresh.
        manager.remove(settings.name);
        throw LauncherError(refusal(L"Cannot configure the service", settings.name, error));
    }
    // The program's message table gives the service's events their text.
    if (const unsigned long error =
            manager.registerEventSource(settings.name, properties.getFullPathAndNameOfExe()))
        report.warnings.push_back(L"Warning: the events of the service " + settings.name +
                                  L" show in the event log without this program's message table: " +
                                  meaningOf(error) + L". " + systemError(error));
    report.done = L"Installed the service " + settings.name + L" (start: " + startName(start) + L", account: " +
                  (settings.account.empty() ? L"LocalSystem" : settings.account) + L")";
    return report;
}

ServiceReport uninstallService(const Properties& properties) {
    const ServiceSettings settings = configuredService(properties);
    platform::ServiceManager& manager = platform::serviceManager();
    platform::ServiceStatus status;
    if (const unsigned long error = manager.query(settings.name, status))
        throw LauncherError(refusal(L"Cannot uninstall the service", settings.name, error));

    ServiceReport report;
    bool stopped = true;
    const bool running = status.state != platform::ServiceState::Stopped;
    if (running) {
        const unsigned long error = manager.stop(settings.name);
        // Stopping already, or not yet able to take a stop: it is waited for
        // all the same.
        if (error != 0 && error != platform::kErrorServiceNotActive &&
            error != platform::kErrorServiceCannotAcceptControl && error != platform::kErrorInvalidServiceControl)
            throw LauncherError(refusal(L"Cannot stop the service", settings.name, error));
        // The service ends itself after its stop timeout; a process that
        // vanished without a report would be waited for in vain.
        constexpr unsigned kPollMs = 250;
        const unsigned polls = (settings.stopTimeoutSeconds + 15) * (1000 / kPollMs);
        stopped = false;
        for (unsigned i = 0; i < polls && !stopped; ++i) {
            manager.pause(kPollMs);
            stopped = manager.query(settings.name, status) == 0 && status.state == platform::ServiceState::Stopped;
        }
    }
    if (const unsigned long error = manager.remove(settings.name))
        throw LauncherError(refusal(L"Cannot uninstall the service", settings.name, error));
    // Its event source goes with it (one registered by hand goes as well).
    manager.unregisterEventSource(settings.name);
    if (!running) report.done = L"Removed the service " + settings.name;
    else if (stopped) report.done = L"Stopped and removed the service " + settings.name;
    else
        report.done = L"Removed the service " + settings.name +
                      L", which had not stopped in time and goes once it has stopped. Seconds waited: " +
                      platform::decimalText((settings.stopTimeoutSeconds + 15));
    return report;
}

std::wstring serviceRefusal(const std::wstring& what, const std::wstring& name, unsigned long code) {
    return refusal(what, name, code);
}

}  // namespace tovik
