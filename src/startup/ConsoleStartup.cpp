// The console programs (TovikConsole64.exe, TovikConsole32.exe): the launch
// with its failures on standard error, and the configured Windows service:
// installed, removed, or run when the service control manager starts it.
#include <utility>

#include "base/Guard.h"
#include "base/LauncherError.h"
#include "config/Properties.h"
#include "platform/Console.h"
#include "platform/ErrorSink.h"
#include "platform/Services.h"
#include "service/ServiceInstaller.h"
#include "service/ServiceRunner.h"
#include "service/ServiceSettings.h"
#include "startup/LaunchSession.h"
#include "startup/Startup.h"

namespace tovik {
namespace {

enum class ServiceCommand { None, Install, Uninstall };

// The first argument names the install or uninstall option of a configured
// service; anything else is the Java program's.
ServiceCommand serviceCommand(const Properties& properties, const std::vector<std::wstring>& argv) {
    if (properties.getServiceName().empty() || argv.size() < 2) return ServiceCommand::None;
    const ServiceSettings settings = ServiceSettings::read(properties);
    if (argv[1] == settings.installOption) return ServiceCommand::Install;
    if (argv[1] == settings.uninstallOption) return ServiceCommand::Uninstall;
    return ServiceCommand::None;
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
        // Installing and removing need no JVM: one that is missing or removed
        // does not stand in their way.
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
