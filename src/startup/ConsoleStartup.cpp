// The console programs (TovikConsole64.exe, TovikConsole32.exe): the launch
// with its failures on standard error, and the configured Windows service:
// installed, removed, started, stopped and reported, or run when the service control manager starts it.
#include <utility>

#include "base/Guard.h"
#include "base/LauncherError.h"
#include "config/Properties.h"
#include "platform/Console.h"
#include "platform/ErrorSink.h"
#include "platform/Services.h"
#include "service/ServiceControlCommand.h"
#include "service/ServiceInstaller.h"
#include "service/ServiceRunner.h"
#include "service/ServiceSettings.h"
#include "startup/LaunchSession.h"
#include "startup/Startup.h"

namespace tovik {
namespace {

enum class ServiceCommand { None, Install, Uninstall, Start, Stop, Restart, Status };

// The first argument names an option of a configured service (install,
// uninstall, start, stop, restart, status); anything else is the Java
// program's.
ServiceCommand serviceCommand(const Properties& properties, const std::vector<std::wstring>& argv) {
    if (properties.getServiceName().empty() || argv.size() < 2) return ServiceCommand::None;
    const ServiceSettings settings = ServiceSettings::read(properties);
    const std::pair<const std::wstring*, ServiceCommand> options[] = {
        {&settings.installOption, ServiceCommand::Install}, {&settings.uninstallOption, ServiceCommand::Uninstall},
        {&settings.startOption, ServiceCommand::Start},     {&settings.stopOption, ServiceCommand::Stop},
        {&settings.restartOption, ServiceCommand::Restart}, {&settings.statusOption, ServiceCommand::Status},
    };
    for (const auto& [option, command] : options)
        if (argv[1] == *option) return command;
    return ServiceCommand::None;
}

int controlled(const Properties& properties, ServiceAction action) {
    const ServiceControlResult result = ServiceControlCommand(properties).run(action);
    for (const std::wstring& line : result.lines) platform::writeLine(platform::StandardStream::Output, line);
    return result.exitCode;
}

int printed(const ServiceReport& report) {
    for (const std::wstring& warning : report.warnings) platform::writeLine(platform::StandardStream::Error, warning);
    platform::writeLine(platform::StandardStream::Output, report.done);
    return 0;
}

// What the console programs do (the helper's start set apart).
int consoleProgram(const std::vector<std::wstring>& argv) {
    return guarded(nullptr, Messages::Shown, [&] {
        if (argv.size() > 1 && argv[1] == kServiceMarker) {
            if (!platform::serviceHost().startedByManager())
                throw LauncherError(L"This argument is passed by the Windows service control manager only; start "
                                    L"the installed service with sc start or net start: " +
                                    std::wstring(kServiceMarker));
            return runService(argv);
        }

        LaunchSession session;
        // Installing, removing and controlling the service need no JVM: one
        // that is missing or removed does not stand in their way.
        ServiceCommand command = ServiceCommand::None;
        createProperties(session, argv, [&](Properties& record) -> JVMCandidate* {
            command = serviceCommand(record, argv);
            return command == ServiceCommand::None ? session.chooseJvm(record) : nullptr;
        });
        Properties& properties = session.properties();
        switch (command) {
            case ServiceCommand::Install:
                return printed(installService(properties, std::vector<std::wstring>(argv.begin() + 2, argv.end())));
            case ServiceCommand::Uninstall:
                return printed(uninstallService(properties));
            case ServiceCommand::Start:
                return controlled(properties, ServiceAction::Start);
            case ServiceCommand::Stop:
                return controlled(properties, ServiceAction::Stop);
            case ServiceCommand::Restart:
                return controlled(properties, ServiceAction::Restart);
            case ServiceCommand::Status:
                return controlled(properties, ServiceAction::Status);
            case ServiceCommand::None:
                break;
        }
        // Without either option, a configured service runs here as a console
        // program: how a service is tried out.
        return launchSession(session);
    });
}

}  // namespace

ServiceRunner::SessionOpener serviceSession() {
    return [](const std::vector<std::wstring>& argv, const ServiceRunner::RecordLaunch& launch) {
        // A service's environment is the system's: it does not switch the
        // debug log on.
        LaunchSession session;
        session.ignoreDebugFileFromEnvironment();
        createProperties(session, argv);
        launch(session.properties(), session.choiceLog());
    };
}

int runService(const std::vector<std::wstring>& argv) { return ServiceRunner(argv, serviceSession()).run(); }

int runConsole(const std::vector<std::wstring>& argv) {
    static platform::StandardErrorSink standardError;
    platform::setErrorSink(&standardError);
    return runConsoleProgram(argv);
}

int runConsoleProgram(const std::vector<std::wstring>& argv) {
    return runProgram(argv, [&] { return consoleProgram(argv); });
}

}  // namespace tovik
