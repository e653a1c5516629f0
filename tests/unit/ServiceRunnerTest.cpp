// The console program as the service control manager starts it, against a
// stand-in manager and the test JVM: the reports from start-pending to
// stopped, the stop protocol and its timeout, the one report of every end,
// the log files and the event log; and what the console program does with
// the marker, the install and uninstall options and a service name alone.
#include "service/ServiceRunner.h"

#include <algorithm>
#include <filesystem>

#include "base/TextReaders.h"
#include "FakeJvmLaunch.h"
#include "FakeServices.h"
#include "instance/InstanceKey.h"
#include "platform/DecimalText.h"
#include "platform/Files.h"
#include "platform/InstanceChannel.h"
#include "platform/Process.h"
#include "platform/Services.h"
#include "platform/Text.h"
#include "platform/Threads.h"
#include "ProgramLapFile.h"
#include "service/ServiceSettings.h"
#include "startup/Startup.h"
#include "TestSupport.h"

namespace tovik {
namespace {

using platform::ServiceControl;
using platform::ServiceState;
using platform::ServiceStatus;
using test::FakeJvmLaunch;
using test::Record;
using Strings = std::vector<std::wstring>;

const std::wstring kMarker = L"--tovik-service";

// One run of the program on a thread of its own, as the process's first
// thread runs it; the exit code it returns, or the end of the process.
class ProgramRun {
public:
    explicit ProgramRun(Strings argv, bool asConsoleProgram = false) {
        m_thread = platform::Thread::start([this, argv, asConsoleProgram] {
            try {
                code = asConsoleProgram ? runConsoleProgram(argv) : runService(argv);
            } catch (const ProcessExit& exit) {
                endedWith = exit.code;
            }
        });
    }
    ~ProgramRun() { join(); }
    void join() {
        if (m_thread) m_thread->join();
        m_thread.reset();
    }
    int code = -1;       // returned
    int endedWith = -1;  // the process ended

private:
    std::unique_ptr<platform::Thread> m_thread;
};

// A service application around the test JVM: the ".lap" file beside the test
// program names the JVM, the main class, the service and its log folder.
class ServiceApp {
public:
    explicit ServiceApp(const std::wstring& mainBehaviour = L"", const std::wstring& failure = L"")
        : fake(failure, mainBehaviour) {
        fake.useFixtureSplash();
        logs = fake.dir().file(L"logs");
        host.startArguments = {L"UnitSvc"};
    }
    void writeLap(const std::string& extra = "") {
        lap.write("tovik.jvm.path=" + test::narrow(fake.jvmPath()) +
                  "\ntovik.main.class=a.b.Main\ntovik.service.name=UnitSvc\ntovik.service.log.dir=" +
                  test::narrow(logs) + "\n" + extra);
    }
    Strings argv(const Strings& configured = {}) const {
        Strings all{platform::executablePath(), kMarker};
        all.insert(all.end(), configured.begin(), configured.end());
        return all;
    }
    // Waits (10 s at most) for the main call's record.
    bool waitForMain() const {
        for (int i = 0; i < 1000; ++i) {
            for (const Record& call : fake.recordsNamed("call"))
                if (call.at(2) == "main") return true;
            platform::Event().wait(10);
        }
        return false;
    }
    std::size_t callsOf(const std::string& method) const {
        std::size_t count = 0;
        for (const Record& call : fake.recordsNamed("call")) count += call.at(2) == method ? 1 : 0;
        return count;
    }
    std::string outputLog() const {
        std::string bytes;
        platform::readFileBytes(test::native(logs + L"/UnitSvc.out.log"), bytes);
        return bytes;
    }
    std::string errorLog() const {
        std::string bytes;
        platform::readFileBytes(test::native(logs + L"/UnitSvc.err.log"), bytes);
        return bytes;
    }

    test::CurrentDirectory restore;
    test::ProgramsOwnLapFile lap;
    FakeJvmLaunch fake;
    test::FakeServiceHost host;
    std::wstring logs;
};

// The states in the order reported, each run of one state once; and that
// the checkpoints of each pending run count up from 1, and that the end is
// reported once, as the last report.
std::vector<ServiceState> statesOf(const std::vector<ServiceStatus>& statuses) {
    const auto stopped = std::count_if(statuses.begin(), statuses.end(),
                                       [](const ServiceStatus& s) { return s.state == ServiceState::Stopped; });
    EXPECT_LE(stopped, 1) << "one report per end";
    if (stopped == 1) {
        EXPECT_EQ(statuses.back().state, ServiceState::Stopped) << "nothing reported after the end";
    }
    std::vector<ServiceState> states;
    std::uint32_t checkpoint = 0;
    for (const ServiceStatus& status : statuses) {
        const bool pending = status.state == ServiceState::StartPending || status.state == ServiceState::StopPending;
        if (states.empty() || states.back() != status.state) {
            states.push_back(status.state);
            checkpoint = 0;
        }
        EXPECT_EQ(status.checkpoint, pending ? ++checkpoint : 0u);
        EXPECT_EQ(status.waitHintMs, pending ? 10000u : 0u);
        if (status.state != ServiceState::Stopped) {
            EXPECT_EQ(status.win32ExitCode, 0u);
        }
    }
    return states;
}

using S = ServiceState;

TEST(ServiceRunner, StartPendingThenRunningBeforeMainThenAStopAsksTheProgramToEndOnce) {
    ServiceApp app(L"initiate-exit");
    app.writeLap();
    app.host.startArguments = {L"UnitSvc", L"started with"};
    std::size_t mainCallsWhenRunning = 99;
    app.host.onReport = [&](const ServiceStatus& status) {
        if (status.state == S::Running) mainCallsWhenRunning = app.callsOf("main");
    };
    ProgramRun run(app.argv({L"installed with"}));
    ASSERT_TRUE(app.waitForMain());
    // What the program writes reaches the files through the pipes.
    EXPECT_TRUE(app.host.writeOutput("out line\n", "err line\n"));
    // Requests the service does not take change nothing.
    const std::size_t reports = app.host.statuses().size();
    EXPECT_TRUE(app.host.control(ServiceControl::Interrogate));
    EXPECT_FALSE(app.host.control(ServiceControl::Other));
    EXPECT_EQ(app.host.statuses().size(), reports);

    // The handler has returned with the stop reported; the program ends on
    // another thread, which may have reported its end already.
    const std::size_t beforeStop = app.host.statuses().size();
    EXPECT_TRUE(app.host.control(ServiceControl::Stop));
    {
        const std::vector<ServiceStatus> statuses = app.host.statuses();
        ASSERT_GT(statuses.size(), beforeStop);
        EXPECT_EQ(statuses[beforeStop].state, S::StopPending);
    }
    run.join();
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.endedWith, -1);
    EXPECT_EQ(statesOf(app.host.statuses()), (std::vector<S>{S::StartPending, S::Running, S::StopPending, S::Stopped}));
    EXPECT_EQ(app.host.statuses().back().win32ExitCode, 0u);
    EXPECT_EQ(mainCallsWhenRunning, 0u);
    EXPECT_EQ(app.callsOf("initiateExit"), 1u);
    EXPECT_EQ(app.fake.recordsNamed("main-asked-to-end").size(), 1u);
    EXPECT_TRUE(app.fake.recordsNamed("exit").empty());
    // The installed arguments, then the ones the service was started with.
    for (const Record& call : app.fake.recordsNamed("call"))
        if (call.at(2) == "main") {
            EXPECT_EQ(Record(call.begin() + 5, call.end()), (Record{"2", "installed with", "started with"}));
        }
    EXPECT_EQ(app.host.registeredName, L"UnitSvc");
    EXPECT_EQ(app.host.redirects, 1);
    // Released, and so drained, before the end was reported.
    EXPECT_EQ(app.host.releasedAfterReports, app.host.statuses().size() - 1);
    EXPECT_FALSE(app.host.writeOutput("late\n", "late\n"));
    EXPECT_EQ(app.outputLog(), "out line\n");
    EXPECT_EQ(app.errorLog(), "err line\n");
    EXPECT_TRUE(platform::existsLiterally(app.logs));  // made for the logs
    EXPECT_TRUE(app.host.events.empty());
    EXPECT_TRUE(app.host.endCodes.empty());
}

TEST(ServiceRunner, ShutdownAndPreshutdownEndTheProgramAsAStopDoes) {
    for (ServiceControl control : {ServiceControl::Shutdown, ServiceControl::Preshutdown}) {
        SCOPED_TRACE(static_cast<int>(control));
        ServiceApp app(L"initiate-exit");
        app.writeLap();
        ProgramRun run(app.argv());
        ASSERT_TRUE(app.waitForMain());
        EXPECT_TRUE(app.host.control(control));
        EXPECT_TRUE(app.host.control(control));  // asked once only
        run.join();
        EXPECT_EQ(statesOf(app.host.statuses()),
                  (std::vector<S>{S::StartPending, S::Running, S::StopPending, S::Stopped}));
        EXPECT_EQ(app.callsOf("initiateExit"), 1u);
        EXPECT_EQ(run.code, 0);
    }
}

// TOVIK_DEBUG_FILE switches the debug log on for a program a user starts; a
// service's environment is the system's, so the service reads only its
// configuration.
TEST(ServiceRunner, TheServiceReadsNoDebugLogFromTheEnvironment) {
    ServiceApp app;
    app.writeLap();
    const std::wstring log = app.fake.dir().file(L"from-environment.log");
    test::ScopedEnvironment variable(L"TOVIK_DEBUG_FILE", log);
    {
        ProgramRun run(app.argv());
        run.join();
        EXPECT_EQ(run.code, 0);
    }
    std::string bytes;
    EXPECT_FALSE(platform::readFileBytes(log, bytes)) << bytes;
    // The same application started as a console program writes it.
    {
        ProgramRun run({platform::executablePath()}, true);
        run.join();
    }
    EXPECT_TRUE(platform::readFileBytes(log, bytes));
    EXPECT_NE(bytes.find("The chosen JVM: "), std::string::npos) << bytes;
}

// A service runs once by the service control manager's rule: the single
// instance is not claimed (a name that another process owns does not stop
// it) and its error log says that the key is ignored.
TEST(ServiceRunner, TheServiceIgnoresTheSingleInstance) {
    ServiceApp app;
    const std::wstring name = L"Tovik unit service " + platform::decimalText(platform::processId());
    app.writeLap("tovik.single.instance=" + test::narrow(name) + "\n");
    std::unique_ptr<platform::InstanceChannel> taken;
    std::wstring error;
    ASSERT_EQ(platform::InstanceChannel::claim(instanceKey(name), taken, error), platform::InstanceChannel::Claim::Owned);
    ProgramRun run(app.argv());
    run.join();
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(app.callsOf("main"), 1u);
    EXPECT_NE(app.errorLog().find("tovik.single.instance is ignored"), std::string::npos) << app.errorLog();
}

TEST(ServiceRunner, EveryEndIsReportedOnceWithTheProgramsCodeAndFailuresGoToBothLogs) {
    struct Case {
        const char* what;
        const wchar_t* main;
        const wchar_t* failure;
        std::vector<S> states;
        std::uint32_t win32ExitCode;
        std::uint32_t serviceExitCode;
        std::wstring failureText;  // in the error log and the event log
    } cases[] = {
        {"main returns", L"", L"", {S::StartPending, S::Running, S::Stopped}, 0, 0, L""},
        {"exception out of main", L"", L"main-exception", {S::StartPending, S::Running, S::Stopped}, 1066, 1,
         L"Error in Java launcher. Error occured while calling main method in Java class a/b/Main"},
        {"no JVM", L"", L"create", {S::StartPending, S::Stopped}, 1066, 1,
         L"Error in Java launcher. Cannot create Java VM."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ServiceApp app(c.main, c.failure);
        app.writeLap();
        ProgramRun run(app.argv());
        run.join();
        const std::vector<ServiceStatus> statuses = app.host.statuses();
        EXPECT_EQ(statesOf(statuses), c.states);
        EXPECT_EQ(std::count_if(statuses.begin(), statuses.end(),
                                [](const ServiceStatus& s) { return s.state == S::Stopped; }),
                  1);
        EXPECT_EQ(statuses.back().win32ExitCode, c.win32ExitCode);
        EXPECT_EQ(statuses.back().serviceExitCode, c.serviceExitCode);
        if (c.failureText.empty()) {
            EXPECT_EQ(run.code, 0);
            EXPECT_TRUE(app.host.events.empty());
            EXPECT_EQ(app.errorLog(), "");
        } else {
            // The failure ends the process after both logs have it.
            EXPECT_EQ(run.endedWith, 1);
            EXPECT_EQ(app.host.events, Strings{L"UnitSvc: " + c.failureText});
            const std::string log = app.errorLog();
            EXPECT_TRUE(endsWith(platform::fromNarrow(log), L" " + c.failureText + platform::fromNarrow(platform::kLineBreak)))
                << log;
            EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
        }
    }
}

// A file edited after the installation with values the installation refuses:
// the service does not start, and says why in both logs.
TEST(ServiceRunner, WrongLogRollingValuesStopTheStartWithTheKeyAndTheValueInBothLogs) {
    const struct { const char* line; const wchar_t* text; } cases[] = {
        {"tovik.service.log.max.size=lots", L"tovik.service.log.max.size takes a number of bytes, or of K, M or G, not lots"},
        {"tovik.service.log.max.size=10X", L"tovik.service.log.max.size takes a number of bytes, or of K, M or G, not 10X"},
        {"tovik.service.log.keep=-1", L"tovik.service.log.keep takes a number of old files from 0 to 999, not -1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ServiceApp app;
        app.writeLap(std::string(c.line) + "\n");
        ProgramRun run(app.argv());
        run.join();
        EXPECT_EQ(run.endedWith, 1);
        EXPECT_EQ(statesOf(app.host.statuses()), (std::vector<S>{S::StartPending, S::Stopped}));
        EXPECT_EQ(app.host.redirects, 0);
        EXPECT_EQ(app.callsOf("main"), 0u);
        ASSERT_EQ(app.host.events.size(), 1u);
        EXPECT_NE(app.host.events[0].find(c.text), std::wstring::npos) << test::narrow(app.host.events[0]);
        EXPECT_NE(platform::fromNarrow(app.errorLog()).find(c.text), std::wstring::npos) << app.errorLog();
    }
}

// How a run on a thread of its own ended: run()'s result, or the code the
// process was ended with.
struct RunEnd {
    int code = -1;
    int endedWith = -1;
};

// Runs the service on a thread of its own and waits for it, then for the
// stopper thread that the test's report hook started; the runner outlives the
// stopper's calls to its handler.
RunEnd runWithStopper(ServiceApp& app, std::unique_ptr<platform::Thread>& stopper) {
    RunEnd end;
    ServiceRunner runner(app.argv(), serviceSession());
    std::unique_ptr<platform::Thread> service = platform::Thread::start([&] {
        try {
            end.code = runner.run();
        } catch (const ProcessExit& exit) {
            end.endedWith = exit.code;
        }
    });
    service->join();
    EXPECT_TRUE(stopper) << "the report hook started no stopper";
    if (stopper) stopper->join();
    return end;
}

// A stop request sent as the program ends by itself, while its end is being
// reported: it waits for the report and finds the service stopped; the end is
// reported once, and last. (Sent from another thread: the report is made with
// the runner's lock held.)
TEST(ServiceRunner, AStopRequestThatMeetsTheProgramsOwnEndLeavesOneReportOfTheEnd) {
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        ServiceApp app;  // main returns at once
        app.writeLap();
        std::unique_ptr<platform::Thread> stopper;
        app.host.onReport = [&](const ServiceStatus& status) {
            if (status.state == S::Stopped)
                stopper = platform::Thread::start([&] {
                    for (int i = 0; i < 3; ++i) EXPECT_TRUE(app.host.control(ServiceControl::Stop));
                });
        };
        const RunEnd end = runWithStopper(app, stopper);
        EXPECT_EQ(end.code, 0);
        EXPECT_EQ(end.endedWith, -1);
        const std::vector<ServiceStatus> statuses = app.host.statuses();
        EXPECT_EQ(statesOf(statuses), (std::vector<S>{S::StartPending, S::Running, S::Stopped}));
        EXPECT_EQ(statuses.back().win32ExitCode, 0u);
        EXPECT_EQ(app.callsOf("initiateExit"), 0u);
        EXPECT_TRUE(app.host.endCodes.empty());
    }
}

// A stop request sent as main is called, by a program that returns at once:
// the stop thread's call into the JVM meets the JVM's end and the unloading of
// its library, which waits for the call (it once ran into unloaded code now
// and then). Either order ends in one report of the end, without an error.
TEST(ServiceRunner, AStopRequestAsMainIsCalledMeetsTheJvmsEndSafely) {
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        ServiceApp app;  // main returns at once
        app.writeLap();
        std::unique_ptr<platform::Thread> stopper;
        app.host.onReport = [&](const ServiceStatus& status) {
            if (status.state == S::Running)
                stopper = platform::Thread::start([&] {
                    for (int i = 0; i < 3; ++i) app.host.control(ServiceControl::Stop);
                });
        };
        const RunEnd end = runWithStopper(app, stopper);
        EXPECT_EQ(end.code, 0);
        EXPECT_EQ(end.endedWith, -1);
        const std::vector<ServiceStatus> statuses = app.host.statuses();
        const std::vector<S> states = statesOf(statuses);
        EXPECT_TRUE(states == (std::vector<S>{S::StartPending, S::Running, S::Stopped}) ||
                    states == (std::vector<S>{S::StartPending, S::Running, S::StopPending, S::Stopped}));
        EXPECT_EQ(statuses.back().win32ExitCode, 0u);
        EXPECT_TRUE(app.host.endCodes.empty());
    }
}

TEST(ServiceRunner, AProgramThatDoesNotEndWithinTheStopTimeoutIsEndedWithItsProcess) {
    ServiceApp app(L"wait:never");
    const std::wstring release = app.fake.dir().file(L"release");
    test::ScopedEnvironment wait(L"TOVIK_TESTJVM_MAIN", L"wait:" + release);
    app.writeLap("tovik.service.stop.timeout=2\n");
    // Lets the test JVM's main return once the process "ends".
    app.host.beforeEnd = [&] { app.fake.dir().write(L"release", "go"); };
    ProgramRun run(app.argv());
    ASSERT_TRUE(app.waitForMain());
    ASSERT_TRUE(app.host.control(ServiceControl::Stop));
    run.join();
    EXPECT_EQ(run.endedWith, 1);
    const std::vector<ServiceStatus> statuses = app.host.statuses();
    EXPECT_EQ(statesOf(statuses), (std::vector<S>{S::StartPending, S::Running, S::StopPending, S::Stopped}));
    // Advanced while waiting: once at the stop and once a second after it.
    EXPECT_GE(std::count_if(statuses.begin(), statuses.end(),
                            [](const ServiceStatus& s) { return s.state == S::StopPending; }),
              2);
    EXPECT_EQ(statuses.back().win32ExitCode, 0u);  // a requested stop
    EXPECT_EQ(app.callsOf("initiateExit"), 1u);
    EXPECT_TRUE(endsWith(platform::fromNarrow(app.errorLog()),
                         L" The Java program had not ended when the stop timeout ran out: the service ends its "
                         L"process. Seconds: 2" + platform::fromNarrow(platform::kLineBreak)))
        << app.errorLog();
}

TEST(ServiceRunner, FailuresBeforeTheFileIsReadGoToTheDefaultLogBesideTheProgram) {
    const std::wstring program = platform::executablePath();
    const std::wstring logs = ServiceSettings::defaultLogFolder(program.substr(0, program.rfind(platform::kDirSeparator)));
    const std::wstring errorLog = serviceLogFile(logs, L"UnitSvcNoFile", L".err.log");
    struct Cleanup {
        std::wstring file, folder;
        ~Cleanup() {
            std::error_code ignored;
            std::filesystem::remove(std::filesystem::path(file), ignored);
            std::filesystem::remove(std::filesystem::path(folder), ignored);  // when empty
        }
    } cleanup{errorLog, logs};

    struct Case { unsigned long registerError; std::vector<S> states; std::wstring text; } cases[] = {
        // No ".lap" file: reported as every failure is.
        {0, {S::StartPending, S::Stopped}, L"Error in Java launcher. Could not open file "},
        // Without a handler nothing can be reported.
        {6, {}, L"Cannot register the service's control handler. System error 6"},
    };
    for (const Case& c : cases) {
        ServiceApp app;
        app.host.startArguments = {L"UnitSvcNoFile"};
        app.host.registerError = c.registerError;
        ProgramRun run(app.argv());
        run.join();
        EXPECT_EQ(statesOf(app.host.statuses()), c.states);
        std::string log;
        ASSERT_TRUE(platform::readFileBytes(errorLog, log)) << c.text;
        EXPECT_NE(platform::fromNarrow(log).find(L" " + c.text), std::wstring::npos) << log;
        ASSERT_EQ(app.host.events.size(), 1u);
        EXPECT_TRUE(startsWith(app.host.events[0], L"UnitSvcNoFile: " + c.text)) << app.host.events[0];
        std::error_code ignored;
        std::filesystem::remove(std::filesystem::path(errorLog), ignored);
    }
}

TEST(ServiceRunner, WithoutTheServiceControlManagerTheRunEndsWithTheSystemsCode) {
    ServiceApp app;
    app.host.dispatcherError = 1063;
    ProgramRun run(app.argv());
    run.join();
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(app.host.statuses().empty());
    EXPECT_EQ(app.host.events, Strings{L"Tovik: Cannot connect to the service control manager. System error 1063"});
}

// ---- the console program ----------------------------------------------------

TEST(ConsoleProgram, TheMarkerTypedByHandIsRefusedWithOneLine) {
    test::FakeServiceHost host;
    host.byManager = false;
    test::CurrentDirectory restore;
    EXPECT_EQ(test::reportedText([] { runConsoleProgram({platform::executablePath(), kMarker, L"x"}); }),
              L"Error in Java launcher. This argument is passed by the Windows service control manager only; start "
              L"the installed service with sc start or net start: --tovik-service");
    EXPECT_TRUE(host.statuses().empty());
}

TEST(ConsoleProgram, TheMarkerFromTheManagerRunsTheService) {
    ServiceApp app;
    app.writeLap();
    ProgramRun run(app.argv(), true);
    run.join();
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(statesOf(app.host.statuses()), (std::vector<S>{S::StartPending, S::Running, S::Stopped}));
}

TEST(ConsoleProgram, TheOptionsInstallAndRemoveTheServiceWithoutChoosingAJvm) {
    test::CurrentDirectory restore;
    test::ProgramsOwnLapFile lap;
    test::RecordingErrorSink sink;
    // No JVM would be acceptable: the options need none.
    lap.write("tovik.service.name=Svc\ntovik.min.java.version=999\ntovik.service.option.install=-i\n"
              "tovik.service.option.uninstall=-u\n");
    const std::wstring program = platform::executablePath();
    test::FakeServiceManager manager;
    EXPECT_EQ(runConsoleProgram({program, L"-i", L"a b", L"-u"}), 0);
    ASSERT_EQ(manager.created.size(), 1u);
    EXPECT_EQ(manager.created[0].commandLine, L"\"" + program + L"\" --tovik-service \"a b\" -u");
    EXPECT_EQ(runConsoleProgram({program, L"-u"}), 0);
    EXPECT_EQ(manager.calls.end()[-2], L"remove Svc");
    // The default options are now ordinary arguments, and so is an option
    // that does not come first: the launch runs, and finds no JVM.
    const std::size_t calls = manager.calls.size();
    for (const Strings& argv : {Strings{program, L"--install"}, Strings{program, L"x", L"-i"}})
        EXPECT_EQ(test::firstLine(test::reportedText([&] { runConsoleProgram(argv); })), L"Error in Java launcher. No acceptable JVMs were found.");
    EXPECT_EQ(manager.calls.size(), calls);
    EXPECT_TRUE(sink.texts.empty());
}

// The startup cache starts its background helper as the launcher's own
// executable: the console program does the helper's work, not a launch nor
// the service (the "build" role with too few arguments answers 2).
TEST(ConsoleProgram, TheStartupCacheHelperIsTheHelperAndNothingElse) {
    ServiceApp app;
    app.writeLap();
    test::FakeServiceManager manager;
    test::RecordingErrorSink sink;
    test::ScopedEnvironment helper(L"TOVIK_STARTUP_CACHE_HELPER", L"build");
    for (const Strings& argv : {Strings{platform::executablePath()}, app.argv()}) {
        ProgramRun run(argv, true);
        run.join();
        EXPECT_EQ(run.code, 2);
        EXPECT_EQ(run.endedWith, -1);
    }
    EXPECT_TRUE(app.fake.recordsNamed("call").empty());
    EXPECT_TRUE(manager.calls.empty());
    EXPECT_TRUE(app.host.statuses().empty());
    EXPECT_TRUE(app.host.registeredName.empty());
    EXPECT_TRUE(sink.texts.empty());
}

TEST(ConsoleProgram, AServiceNameAloneRunsTheProgramInTheConsole) {
    ServiceApp app;
    app.writeLap();
    test::FakeServiceManager manager;
    test::RecordingErrorSink sink;
    EXPECT_EQ(runConsoleProgram({platform::executablePath(), L"console arg"}), 0);
    ASSERT_TRUE(app.waitForMain());
    for (const Record& call : app.fake.recordsNamed("call"))
        if (call.at(2) == "main") {
            EXPECT_EQ(Record(call.begin() + 5, call.end()), (Record{"1", "console arg"}));
        }
    EXPECT_TRUE(manager.calls.empty());
    EXPECT_TRUE(app.host.statuses().empty());
    EXPECT_TRUE(sink.texts.empty());
}

}  // namespace
}  // namespace tovik
