#include "service/ServiceRunner.h"

#include <utility>

#include "base/Guard.h"
#include "base/LauncherError.h"
#include "config/Properties.h"
#include "config/VmOptionSources.h"
#include "launch/JVMLauncher.h"
#include "platform/DecimalText.h"
#include "platform/ErrorSink.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "platform/Services.h"
#include "platform/SystemErrors.h"
#include "platform/Text.h"
#include "platform/Threads.h"
#include "service/ServiceSettings.h"

namespace tovik {
namespace {

using platform::ServiceState;

// The end the stop timeout forces.
constexpr int kStopTimeoutExitCode = 1;

}  // namespace

// Every failure of the launcher while it runs as a service: no box can be
// shown, so it goes to the error log and the event log, the end is reported,
// and the service host ends the process. A failure on another thread
// meanwhile ends it too, once the first one is written: the host's end is
// each thread's own where a test stands in for it.
class ServiceRunner::FailureSink : public platform::ErrorSink {
public:
    explicit FailureSink(ServiceRunner& runner)
        : platform::ErrorSink(LaterFailures::EndTheProcess), m_runner(runner), m_previous(&platform::errorSink()) {
        platform::setErrorSink(this);
    }
    ~FailureSink() override { platform::setErrorSink(m_previous); }
    FailureSink(const FailureSink&) = delete;
    FailureSink& operator=(const FailureSink&) = delete;

    // The page that helps, when there is one, is named in the logs.
    void show(const std::wstring&, const std::wstring& text, const std::wstring& link) override {
        m_runner.failed(link.empty() ? text : text + L"\n" + platform::linkLine(link));
    }
    [[noreturn]] void end() override {
        m_runner.m_host.endProcess(1);
        platform::endProcess(1);  // a host that returns still ends the process
    }

private:
    ServiceRunner& m_runner;
    platform::ErrorSink* m_previous;
};

ServiceRunner::ServiceRunner(std::vector<std::wstring> argv, SessionOpener openSession)
    : m_argv(std::move(argv)), m_openSession(std::move(openSession)), m_host(platform::serviceHost()), m_stopTimeoutSeconds(kDefaultStopTimeoutSeconds) {}

ServiceRunner::~ServiceRunner() = default;

int ServiceRunner::run() {
    FailureSink sink(*this);
    const unsigned long error = m_host.runDispatcher(
        [this](const std::vector<std::wstring>& arguments) { serviceMain(arguments); });
    if (error != 0) {
        failed(L"Cannot connect to the service control manager. System error " + platform::decimalText(error));
        return 1;
    }
    // The dispatcher returns once the end is reported; the service's own
    // threads finish what they do after it first.
    while (!m_mainReturned.wait(60000)) {
    }
    return m_exitCode.load();
}

void ServiceRunner::serviceMain(const std::vector<std::wstring>& arguments) {
    std::unique_ptr<platform::Thread> worker = guarded(nullptr, Messages::Shown, [&] {
        {
            // Until the ".lap" file is read, failures go to the default log.
            Properties home;
            home.setFullPathAndNameOfExe(m_argv[0]);
            platform::MutexLock hold(m_lock);
            m_name = arguments.empty() ? std::wstring() : arguments[0];
            m_logFolder = ServiceSettings::defaultLogFolder(home.getSelfHomePath());
            m_errorLog = serviceLogFile(m_logFolder, m_name, L".err.log");
        }
        if (const unsigned long error =
                m_host.registerHandler(m_name, [this](platform::ServiceControl c) { return control(c); })) {
            // Nothing can be reported without the handler: the manager ends
            // the process when its start time is up.
            failed(L"Cannot register the service's control handler. System error " + platform::decimalText(error));
            return std::unique_ptr<platform::Thread>();
        }
        {
            platform::MutexLock hold(m_lock);
            m_registered = true;
            m_checkpoint = 1;
            reportLocked(ServiceState::StartPending);
        }
        const std::vector<std::wstring> startArguments(arguments.empty() ? arguments.end() : arguments.begin() + 1,
                                                       arguments.end());
        std::unique_ptr<platform::Thread> thread = platform::Thread::start(
            [this, startArguments] { guarded(nullptr, Messages::Shown, [&] { work(startArguments); }); });
        if (!thread) throw LauncherError(L"Cannot start the service's worker thread.");
        return thread;
    });
    if (worker) {
        while (!m_endReported.wait(kTickMs)) tick();
        // After a normal end the launch returns at once; after System.exit or
        // a failure the process ends before it does.
        worker->join();
        std::unique_ptr<platform::Thread> stopper;
        {
            platform::MutexLock hold(m_lock);
            stopper = std::move(m_stopper);
        }
        if (stopper) stopper->join();
    }
    m_mainReturned.set();
}

void ServiceRunner::work(const std::vector<std::wstring>& startArguments) {
    // The configured arguments, then the ones the service was started with.
    std::vector<std::wstring> argv;
    argv.push_back(m_argv[0]);
    if (m_argv.size() > 2) argv.insert(argv.end(), m_argv.begin() + 2, m_argv.end());
    argv.insert(argv.end(), startArguments.begin(), startArguments.end());

    m_openSession(argv, [this](Properties& properties, const std::vector<std::wstring>& choiceLog) {
        launch(properties, choiceLog);
    });
}

void ServiceRunner::launch(Properties& properties, const std::vector<std::wstring>& choiceLog) {
    const ServiceSettings settings = ServiceSettings::read(properties, m_name);
    {
        platform::MutexLock hold(m_lock);
        m_stopTimeoutSeconds = settings.stopTimeoutSeconds;
        m_logFolder = settings.logFolder;
        m_errorLog = settings.errorLog();
    }
    // A file edited since the installation can hold values that were refused
    // then: the service does not start with them.
    settings.logMaxBytes();
    settings.logKeep();
    // A service has no console: the Java program's output goes to the logs.
    if (!platform::createFolders(settings.logFolder))
        throw LauncherError(L"Cannot create the folder of the service's log files " + settings.logFolder);
    // The program's output, the JVM's and the launcher's own lines reach the
    // files through pipes, and the files roll.
    const std::wstring errorLog = settings.errorLog();
    if (const unsigned long error = m_capture.start(
            m_host, settings.outputLog(), errorLog, settings.logMaxBytes(), settings.logKeep(),
            [errorLog](const std::wstring& text) { appendLogLine(errorLog, text); }))
        throw LauncherError(L"Cannot send the service's output to its log files " + settings.outputLog() + L" and " +
                            errorLog + L", system error " + platform::decimalText(error));
    // The service control manager runs a service once already.
    if (!properties.getSingleInstance().empty())
        writeErrorLog(L"tovik.single.instance is ignored: the service control manager runs a service as one "
                      L"instance.");
    // The stop protocol asks the program to end; the console events that a
    // service process also receives are not for it.
    properties.setTrapConsoleCtrl(L"");
    // The installation's file and JDK_JAVA_OPTIONS: the account's settings
    // folder is no person's, and the logs hold the program's output only.
    VmOptionReading reading;
    reading.userFile = false;
    reading.note = false;
    readVmOptionSources(properties, reading);

    LaunchHooks hooks;
    hooks.beforeMain = [this] { running(); };
    hooks.onEnd = [this](int code) { ended(code); };
    JVMLauncher launcher(&properties, choiceLog, std::move(hooks));
    launcher.launch();
}

bool ServiceRunner::control(platform::ServiceControl control) {
    switch (control) {
        case platform::ServiceControl::Stop:
        case platform::ServiceControl::Shutdown:
        case platform::ServiceControl::Preshutdown:
            requestStop();
            return true;
        case platform::ServiceControl::Interrogate:
            return true;
        case platform::ServiceControl::Other:
            break;
    }
    return false;
}

void ServiceRunner::requestStop() {
    // The handler returns at once: the Java program is asked on a thread of
    // its own, and the checkpoints advance meanwhile. Asked once: the state
    // leaves Running here and never comes back to it.
    platform::MutexLock hold(m_lock);
    if (m_state != ServiceState::Running) return;
    m_state = ServiceState::StopPending;
    m_checkpoint = 1;
    reportLocked(ServiceState::StopPending);
    m_stopper = platform::Thread::start([this] { askJavaToEnd(); });
}

void ServiceRunner::askJavaToEnd() { JVMLauncher::askToEnd(true); }

void ServiceRunner::tick() {
    unsigned timeout = 0;
    {
        platform::MutexLock hold(m_lock);
        if (m_state != ServiceState::StartPending && m_state != ServiceState::StopPending) return;
        ++m_checkpoint;
        reportLocked(m_state);
        timeout = m_stopTimeoutSeconds;
        // The stop reported checkpoint 1; every tick since has added one.
        const unsigned ticksSinceStop = m_checkpoint - 1;
        if (m_state != ServiceState::StopPending || ticksSinceStop * kTickMs < timeout * 1000u) return;
    }
    writeErrorLog(L"The Java program had not ended when the stop timeout ran out: the service ends its process. "
                  L"Seconds: " + platform::decimalText(timeout));
    // A program that has ended meanwhile has reported its own end, and the
    // process ends as after any end.
    if (ended(kStopTimeoutExitCode)) m_host.endProcess(kStopTimeoutExitCode);
}

void ServiceRunner::running() {
    platform::MutexLock hold(m_lock);
    if (m_state != ServiceState::StartPending) return;
    m_state = ServiceState::Running;
    m_checkpoint = 0;
    reportLocked(ServiceState::Running);
}

bool ServiceRunner::ended(int code) {
    {
        platform::MutexLock hold(m_lock);
        if (m_state == ServiceState::Stopped || m_ending) return false;
        m_ending = true;
    }
    // The last bytes of the output reach the files before the end is
    // reported.
    m_capture.finish();
    {
        platform::MutexLock hold(m_lock);
        // A requested stop ends as asked, whatever the code; otherwise a code
        // other than 0 is the program's error, which the recovery actions see.
        const bool stopRequested = m_state == ServiceState::StopPending;
        m_state = ServiceState::Stopped;
        m_checkpoint = 0;
        m_exitCode = code;
        if (code == 0 || stopRequested) reportLocked(ServiceState::Stopped);
        else reportLocked(ServiceState::Stopped, platform::kErrorServiceSpecific, static_cast<std::uint32_t>(code));
    }
    m_endReported.set();
    return true;
}

void ServiceRunner::failed(const std::wstring& text) {
    writeErrorLog(text);
    std::wstring source;
    {
        platform::MutexLock hold(m_lock);
        source = m_name.empty() ? L"Tovik" : m_name;
    }
    m_host.logErrorEvent(source, text);
    ended(1);
}

void ServiceRunner::writeErrorLog(const std::wstring& text) {
    std::wstring folder;
    std::wstring file;
    {
        platform::MutexLock hold(m_lock);
        folder = m_logFolder;
        file = m_errorLog;
    }
    if (file.empty()) return;
    // In order with the program's output while the pipes carry it.
    std::string line;
    if (!platform::toNarrow(platform::localTimeText() + L" " + text, line)) line = "(a failure whose text cannot be written)";
    if (m_capture.writeError(line + platform::kLineBreak)) return;
    platform::createFolders(folder);
    platform::appendToFile(file, line + platform::kLineBreak);
}

void ServiceRunner::appendLogLine(const std::wstring& file, const std::wstring& text) {
    std::string line;
    if (!platform::toNarrow(platform::localTimeText() + L" " + text, line)) return;
    platform::appendToFile(file, line + platform::kLineBreak);
}

void ServiceRunner::reportLocked(ServiceState state, std::uint32_t win32ExitCode, std::uint32_t serviceExitCode) {
    if (!m_registered) return;  // no handler, no status
    platform::ServiceStatus status;
    status.state = state;
    status.checkpoint = m_checkpoint;
    const bool pending = state == ServiceState::StartPending || state == ServiceState::StopPending;
    status.waitHintMs = pending ? kWaitHintMs : 0;
    status.win32ExitCode = win32ExitCode;
    status.serviceExitCode = serviceExitCode;
    m_host.report(status);
}

}  // namespace tovik
