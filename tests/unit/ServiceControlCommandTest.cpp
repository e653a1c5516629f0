// Starting, stopping, restarting and reporting the installed service against
// a stand-in for the service control manager: each command in each state, the
// exit codes, the waits and their limits, a service of the name that another
// program installed, and the refusals.
#include "service/ServiceControlCommand.h"

#include <filesystem>

#include "base/LauncherError.h"
#include "config/Properties.h"
#include "FakeServices.h"
#include "platform/Process.h"
#include "platform/SystemErrors.h"
#include "ProgramLapFile.h"
#include "service/ServiceSettings.h"
#include "startup/Startup.h"
#include "TestSupport.h"

namespace tovik {
namespace {

using platform::ServiceState;
using S = ServiceState;
using States = std::vector<ServiceState>;
using Strings = std::vector<std::wstring>;

// The path contains a blank, so kOurs quotes it; the unquoted form is checked in the other-program
// test.
const std::wstring kServiceExe = test::native(L"/Apps/My App/bin/report.exe");
const std::wstring kOurs = L"\"" + kServiceExe + L"\" --tovik-service";

// The record of the service; its logs in `logFolder` when given.
Properties record(const std::wstring& logFolder = L"") {
    Properties p;
    p.setFullPathAndNameOfExe(kServiceExe);
    p.setServiceName(L"ReportSvc");
    if (!logFolder.empty()) p.setServiceLogDir(logFolder);
    // The 2-second stop timeout that, with its margin, gives the 17 seconds the stop-wait case
    // expects.
    p.setServiceStopTimeout(L"2");
    return p;
}

// The manager of an installed service of this program, ending in `states`.
struct Installed {
    // The manager's states list what its queries report, one poll per state after the first as the
    // pause counts below show; it is registered with this program's command line so the ownership
    // check passes, and reports process 1234 for the messages.
    explicit Installed(States initial) {
        manager.states = std::move(initial);
        manager.registeredCommandLine = kOurs;
        manager.processId = 1234;
    }
    // The requests that change the service, in order.
    Strings changes() const {
        Strings changes;
        for (const std::wstring& call : manager.calls)
            if (call.rfind(L"start ", 0) == 0 || call.rfind(L"stop ", 0) == 0) changes.push_back(call);
        return changes;
    }
    test::FakeServiceManager manager;
};

// Names an action for trace messages; the fallback after the switch covers values outside the four
// enumerators.
const wchar_t* nameOf(ServiceAction action) {
    switch (action) {
        case ServiceAction::Start: return L"start";
        case ServiceAction::Stop: return L"stop";
        case ServiceAction::Restart: return L"restart";
        case ServiceAction::Status: return L"status";
    }
    return L"?";
}

// Status never changes the service or waits: running and pending states exit 0, stopped 3, not
// installed 4.
TEST(ServiceControlCommand, StatusIsOneLineWithTheExitCodeOfEachState) {
    const struct {
        States states;
        unsigned long queryError;
        std::wstring line;
        int exitCode;
    } cases[] = {
        {{S::Running}, 0, L"ReportSvc: running (process 1234)", 0},
        {{S::StartPending}, 0, L"ReportSvc: start pending", 0},
        {{S::StopPending}, 0, L"ReportSvc: stop pending", 0},
        {{S::Stopped}, 0, L"ReportSvc: stopped", 3},
        {{}, platform::kErrorServiceDoesNotExist, L"ReportSvc: not installed", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.line);
        Installed service(c.states);
        // For status, a query that fails with the does-not-exist error is an answer, the
        // not-installed line, rather than a refusal.
        if (c.queryError) service.manager.failures[L"query"] = c.queryError;
        const ServiceControlResult result = ServiceControlCommand(record()).run(ServiceAction::Status);
        EXPECT_EQ(result.lines, Strings{c.line});
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(service.changes(), Strings{});
        EXPECT_EQ(service.manager.pauses, 0u);
    }
}

// Each command in each state: what it asks of the manager, how many polls it
// waits, what it says. A start or stop that finds the service where it should
// be succeeds and says so.
TEST(ServiceControlCommand, EachCommandInEachStateWaitsUntilTheServiceIsWhereItWasSent) {
    // Worked case: a start from StopPending polls twice until Stopped, sends start, then polls
    // once more from StartPending to Running, three pauses in all.
    const struct {
        ServiceAction action;
        States states;
        States afterStart;
        States afterStop;
        Strings changes;
        unsigned pauses;
        Strings lines;
    } cases[] = {
        {ServiceAction::Start, {S::Stopped}, {S::StartPending, S::StartPending, S::Running}, {},
         {L"start ReportSvc"}, 2, {L"Started the service ReportSvc (process 1234)"}},
        {ServiceAction::Start, {S::Running}, {}, {}, {}, 0,
         {L"The service ReportSvc is running already (process 1234)"}},
        // Starting already: waited for, not started twice.
        {ServiceAction::Start, {S::StartPending, S::StartPending, S::Running}, {}, {}, {}, 2,
         {L"Started the service ReportSvc (process 1234)"}},
        // Stopping: started once it has stopped.
        {ServiceAction::Start, {S::StopPending, S::StopPending, S::Stopped}, {S::StartPending, S::Running}, {},
         {L"start ReportSvc"}, 3, {L"Started the service ReportSvc (process 1234)"}},
        {ServiceAction::Stop, {S::Running}, {}, {S::StopPending, S::StopPending, S::Stopped},
         {L"stop ReportSvc"}, 2, {L"Stopped the service ReportSvc"}},
        {ServiceAction::Stop, {S::Stopped}, {}, {}, {}, 0, {L"The service ReportSvc is stopped already"}},
        {ServiceAction::Stop, {S::StopPending, S::StopPending, S::Stopped}, {}, {}, {}, 2,
         {L"Stopped the service ReportSvc"}},
        // Starting: it takes no stop until it runs.
        {ServiceAction::Stop, {S::StartPending, S::Running}, {}, {S::StopPending, S::Stopped},
         {L"stop ReportSvc"}, 2, {L"Stopped the service ReportSvc"}},
        {ServiceAction::Restart, {S::Running}, {S::StartPending, S::Running}, {S::StopPending, S::Stopped},
         {L"stop ReportSvc", L"start ReportSvc"}, 2,
         {L"Stopped the service ReportSvc", L"Started the service ReportSvc (process 1234)"}},
        {ServiceAction::Restart, {S::Stopped}, {S::StartPending, S::Running}, {}, {L"start ReportSvc"}, 1,
         {L"The service ReportSvc is stopped already", L"Started the service ReportSvc (process 1234)"}},
    };
    for (const auto& c : cases) {
        // Every case has at least one initial state, so states[0] exists.
        SCOPED_TRACE(testing::Message() << nameOf(c.action) << " from state " << static_cast<int>(c.states[0])
                                        << ", " << c.lines.back());
        Installed service(c.states);
        service.manager.statesAfterStart = c.afterStart;
        service.manager.statesAfterStop = c.afterStop;
        const ServiceControlResult result = ServiceControlCommand(record()).run(c.action);
        EXPECT_EQ(result.lines, c.lines);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(service.changes(), c.changes);
        EXPECT_EQ(service.manager.pauses, c.pauses);
        // Every pause is one poll of kPollMs, so the time paused is the count times the poll.
        EXPECT_EQ(service.manager.pausedMs, c.pauses * ServiceControlCommand::kPollMs);
    }
}

// A service of the name whose command line names another executable is only
// asked about: no command starts or stops it.
TEST(ServiceControlCommand, AServiceOfAnotherProgramIsRefusedAndLeftAlone) {
    // The same option after a different executable path, so the command line belongs to another
    // program.
    const std::wstring other = L"\"" + test::native(L"/Apps/Other/other.exe") + L"\" --tovik-service";
    const struct {
        ServiceAction action;
        const wchar_t* verb;
    } cases[] = {{ServiceAction::Start, L"start"},
                 {ServiceAction::Stop, L"stop"},
                 {ServiceAction::Restart, L"stop"},
                 {ServiceAction::Status, L"query"}};
    for (const auto& c : cases) {
        for (ServiceState state : {S::Running, S::Stopped}) {
            SCOPED_TRACE(testing::Message() << nameOf(c.action) << " " << static_cast<int>(state));
            Installed service({state});
            service.manager.registeredCommandLine = other;
            // The command is refused in both states and no change is sent.
            EXPECT_EQ(test::failureOf([&] { ServiceControlCommand(record()).run(c.action); }),
                      L"Cannot " + std::wstring(c.verb) +
                          L" the service ReportSvc: the service of this name runs another program, not this one: " +
                          other);
            EXPECT_EQ(service.changes(), Strings{});
        }
    }
    // The same program named without quotes (a command line written by hand)
    // is this one's when its path has no blanks.
    Installed service({S::Running});
    // A path without blanks, registered unquoted with an extra argument, still counts as this
    // program, so status answers with exit 0.
    Properties plain = record();
    plain.setFullPathAndNameOfExe(test::native(L"/svc/report.exe"));
    service.manager.registeredCommandLine = test::native(L"/svc/report.exe") + L" --tovik-service x";
    EXPECT_EQ(ServiceControlCommand(plain).run(ServiceAction::Status).exitCode, 0);
}

TEST(ServiceControlCommand, EachRefusalIsOneLineWithItsMeaning) {
    const std::wstring denied =
        L"access is denied; run the command from an elevated command prompt (Run as administrator). System error 5";
    const std::wstring missing = L"no service of this name is installed. System error 1060";
    // Each case fails one manager operation, named by its failures key, and expects one line of
    // the action's verb and the error's meaning; the "command line" key shows that reading the
    // registered command line belongs to a status query, and a missing service is refused by
    // start, stop and restart.
    const struct {
        ServiceAction action;
        States states;
        const wchar_t* operation;
        unsigned long error;
        std::wstring message;
    } cases[] = {
        {ServiceAction::Start, {S::Stopped}, L"start", platform::kErrorAccessDenied,
         L"Cannot start the service ReportSvc: " + denied},
        {ServiceAction::Stop, {S::Running}, L"stop", platform::kErrorAccessDenied,
         L"Cannot stop the service ReportSvc: " + denied},
        {ServiceAction::Restart, {S::Running}, L"stop", platform::kErrorAccessDenied,
         L"Cannot stop the service ReportSvc: " + denied},
        {ServiceAction::Status, {S::Running}, L"query", platform::kErrorAccessDenied,
         L"Cannot query the service ReportSvc: " + denied},
        {ServiceAction::Status, {S::Running}, L"command line", platform::kErrorAccessDenied,
         L"Cannot query the service ReportSvc: " + denied},
        {ServiceAction::Start, {}, L"query", platform::kErrorServiceDoesNotExist,
         L"Cannot start the service ReportSvc: " + missing},
        {ServiceAction::Stop, {}, L"query", platform::kErrorServiceDoesNotExist,
         L"Cannot stop the service ReportSvc: " + missing},
        {ServiceAction::Restart, {}, L"query", platform::kErrorServiceDoesNotExist,
         L"Cannot stop the service ReportSvc: " + missing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << nameOf(c.action) << " " << c.operation);
        Installed service(c.states);
        service.manager.failures[c.operation] = c.error;
        EXPECT_EQ(test::failureOf([&] { ServiceControlCommand(record()).run(c.action); }), c.message);
    }
    // Stopping or stopped already when asked: the stop is waited for.
    for (unsigned long late : {platform::kErrorServiceNotActive, platform::kErrorServiceCannotAcceptControl}) {
        Installed service({S::Running, S::StopPending, S::Stopped});
        service.manager.failures[L"stop"] = late;
        EXPECT_EQ(ServiceControlCommand(record()).run(ServiceAction::Stop).lines,
                  Strings{L"Stopped the service ReportSvc"});
    }
}

// A start that ends stopped says why: the service's exit code, or the
// system's, and the last line of the error log when there is one.
TEST(ServiceControlCommand, AStartThatEndsStoppedGivesTheExitCodeAndTheLastLineOfTheErrorLog) {
    // The error log lies in the log folder given to record, named after the service, which is
    // where the command finds the last line.
    test::TempDir home;
    const std::wstring log = home.file(L"logs/ReportSvc.err.log");
    // A service-specific error reports the service's own code, any other nonzero code reads as a
    // system error, and both zero give "stopped again at once"; trailing blank lines are skipped
    // when taking the last line, and an empty or missing log adds nothing.
    const struct {
        std::uint32_t win32ExitCode;
        std::uint32_t serviceExitCode;
        const char* logText;  // nullptr: no log
        std::wstring why;
    } cases[] = {
        {platform::kErrorServiceSpecific, 3, "started\r\nError in Java launcher. Cannot create Java VM.\r\n\r\n",
         L"it stopped with exit code 3; the last line of its error log " + log +
             L": Error in Java launcher. Cannot create Java VM."},
        {platform::kErrorServiceSpecific, 1, nullptr, L"it stopped with exit code 1"},
        {platform::kErrorServiceSpecific, 1, "", L"it stopped with exit code 1"},
        {1053, 0, "one line only", L"it stopped with system error 1053; the last line of its error log " + log +
                                       L": one line only"},
        {0, 0, nullptr, L"it stopped again at once"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.why);
        // Removes the log left by the previous case, so a case without one really has none.
        std::filesystem::remove(std::filesystem::path(log));
        if (c.logText) home.write(L"logs/ReportSvc.err.log", c.logText);
        Installed service({S::Stopped});
        // The start is accepted, but the service falls back to Stopped after one pending report.
        service.manager.statesAfterStart = {S::StartPending, S::Stopped};
        service.manager.win32ExitCode = c.win32ExitCode;
        service.manager.serviceExitCode = c.serviceExitCode;
        EXPECT_EQ(test::failureOf([&] { ServiceControlCommand(record(home.file(L"logs"))).run(ServiceAction::Start); }),
                  L"Cannot start the service ReportSvc: " + c.why);
    }
}

TEST(ServiceControlCommand, TheWaitsEndAtTheirLimits) {
    const unsigned poll = ServiceControlCommand::kPollMs;
    {
        // The stop timeout (2 s) and the margin.
        Installed service({S::Running, S::StopPending});
        // Running, then StopPending at every later query, so the stop never completes.
        EXPECT_EQ(test::failureOf([&] { ServiceControlCommand(record()).run(ServiceAction::Stop); }),
                  L"Cannot stop the service ReportSvc: it has not stopped in time. Seconds waited: 17");
        // The wait is paused out in whole: 17 seconds, 17000 ms.
        EXPECT_EQ(service.manager.pausedMs, 17000u);
    }
    {
        // A start whose checkpoint stands still for the shortest stall...
        Installed service({S::Stopped});
        service.manager.statesAfterStart = {S::StartPending};
        // The checkpoint never moves, so the stall limit, kShortestStallMs or 10 seconds per the
        // message, ends the wait.
        service.manager.progress = false;
        EXPECT_EQ(test::failureOf([&] { ServiceControlCommand(record()).run(ServiceAction::Start); }),
                  L"Cannot start the service ReportSvc: it has not reported that it runs. Seconds waited: 10");
        EXPECT_EQ(service.manager.pausedMs, ServiceControlCommand::kShortestStallMs);
    }
    {
        // ...or its longer wait hint...
        Installed service({S::Stopped});
        service.manager.statesAfterStart = {S::StartPending};
        service.manager.progress = false;
        // A wait hint of 20000 ms, longer than the shortest stall, stretches the stall limit to 20
        // seconds.
        service.manager.waitHintMs = 20000;
        EXPECT_EQ(test::failureOf([&] { ServiceControlCommand(record()).run(ServiceAction::Start); }),
                  L"Cannot start the service ReportSvc: it has not reported that it runs. Seconds waited: 20");
        EXPECT_EQ(service.manager.pausedMs, 20000u);
    }
    {
        // ...and one that makes progress forever, after the start limit.
        Installed service({S::Stopped});
        // Progress on every poll, so only kStartLimitSeconds, 300 in the message, ends the wait,
        // and it ends on a whole number of polls.
        service.manager.statesAfterStart = {S::StartPending};
        EXPECT_EQ(test::failureOf([&] { ServiceControlCommand(record()).run(ServiceAction::Start); }),
                  L"Cannot start the service ReportSvc: it has not reported that it runs. Seconds waited: 300");
        EXPECT_EQ(service.manager.pausedMs, ServiceControlCommand::kStartLimitSeconds * 1000u);
        EXPECT_EQ(service.manager.pausedMs % poll, 0u);
    }
}

// The executable is the quoted part when the line starts with a quote, else its first
// blank-delimited word; leading blanks are skipped, an unterminated quote gives the rest of the
// line, and an empty or blank line gives an empty path.
TEST(ServiceControlCommand, TheExecutableOfACommandLine) {
    const struct {
        const wchar_t* line;
        const wchar_t* executable;
    } cases[] = {
        {L"\"C:\\Program Files\\App\\app.exe\" --tovik-service a", L"C:\\Program Files\\App\\app.exe"},
        {L"C:\\App\\app.exe --tovik-service", L"C:\\App\\app.exe"},
        {L"  C:\\App\\app.exe", L"C:\\App\\app.exe"},
        {L"\"C:\\unterminated", L"C:\\unterminated"},
        {L"", L""},
        {L"   ", L""},
    };
    for (const auto& c : cases) EXPECT_EQ(commandLineExecutable(c.line), c.executable) << c.line;
}

TEST(ServiceControlCommand, TheOptionsDefaultAndAreSetByTheirKeys) {
    Properties p = record();
    // Without their keys the four options default to the double-dash words.
    ServiceSettings settings = ServiceSettings::read(p);
    EXPECT_EQ((Strings{settings.startOption, settings.stopOption, settings.restartOption, settings.statusOption}),
              (Strings{L"--start", L"--stop", L"--restart", L"--status"}));
    p.setServiceOptionStart(L"/go");
    p.setServiceOptionStop(L"/halt");
    p.setServiceOptionRestart(L"/again");
    p.setServiceOptionStatus(L"/how");
    settings = ServiceSettings::read(p);
    EXPECT_EQ((Strings{settings.startOption, settings.stopOption, settings.restartOption, settings.statusOption}),
              (Strings{L"/go", L"/halt", L"/again", L"/how"}));
}

TEST(ConsoleProgram, TheControlOptionsReachTheManagerWithoutChoosingAJvmAndGiveTheirExitCodes) {
    // Restores the working folder afterwards.
    test::CurrentDirectory restore;
    test::ProgramsOwnLapFile lap;
    test::RecordingErrorSink sink;
    // No JVM would be acceptable: the options need none.
    lap.write("tovik.service.name=Svc\ntovik.min.java.version=999\ntovik.service.option.status=/how\n");
    const std::wstring program = platform::executablePath();
    test::FakeServiceManager manager;
    // The registration names the running program's own path, so the ownership check passes.
    manager.registeredCommandLine = L"\"" + program + L"\" --tovik-service";
    manager.states = {S::Stopped};
    // A stopped service gives exit 3 through the console as well.
    EXPECT_EQ(runConsoleProgram({program, L"/how"}), 3);
    manager.statesAfterStart = {S::Running};
    EXPECT_EQ(runConsoleProgram({program, L"--start"}), 0);
    EXPECT_EQ(runConsoleProgram({program, L"/how"}), 0);
    manager.statesAfterStop = {S::Stopped};
    EXPECT_EQ(runConsoleProgram({program, L"--restart"}), 0);
    EXPECT_EQ(runConsoleProgram({program, L"--stop"}), 0);
    Strings changes;
    for (const std::wstring& call : manager.calls)
        if (call.rfind(L"start ", 0) == 0 || call.rfind(L"stop ", 0) == 0) changes.push_back(call);
    // --start sends one start, --restart a stop then a start, and --stop one stop.
    EXPECT_EQ(changes, (Strings{L"start Svc", L"stop Svc", L"start Svc", L"stop Svc"}));
    // A failure is one line and exit code 1.
    manager.failures[L"query"] = platform::kErrorAccessDenied;
    // A refused control option gives one line with the launcher's prefix.
    EXPECT_EQ(test::reportedText([&] { runConsoleProgram({program, L"--stop"}); }),
              L"Error in Java launcher. Cannot stop the service Svc: access is denied; run the command from an "
              L"elevated command prompt (Run as administrator). System error 5");
    // The default status option is an ordinary argument now: the launch runs.
    EXPECT_EQ(test::firstLine(test::reportedText([&] { runConsoleProgram({program, L"--status"}); })),
              L"Error in Java launcher. No acceptable JVMs were found.");
    // Nothing reached the recording sink.
    EXPECT_TRUE(sink.texts.empty());
}

}  // namespace
}  // namespace tovik
