// The service keys read with their defaults, the command line an installed
// service gets, and installing and removing through a stand-in for the
// service control manager: what is registered, the warnings for settings a
// system does not take, and every refusal's message.
#include "service/ServiceInstaller.h"

#include "base/LauncherError.h"
#include "base/TextReaders.h"
#include "config/Properties.h"
#include "FakeServices.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "platform/Services.h"
#include "service/ServiceSettings.h"
#include "TestSupport.h"

namespace tovik {
namespace {

using platform::ServiceOption;
using platform::ServiceState;
using Kind = ServiceOption::Kind;
using Strings = std::vector<std::wstring>;

// The program path holds a blank, so every expected command line below has to quote it.
const std::wstring kExe = test::native(L"/Apps/My App/bin/report.exe");
// The folder above the program's bin folder; default and relative log folders are expected under
// it.
const std::wstring kHome = test::native(L"/Apps/My App");

// A record as the console program has it when the file sets these keys.
Properties record(std::initializer_list<std::pair<const wchar_t*, std::wstring>> keys) {
    Properties p;
    p.setFullPathAndNameOfExe(kExe);
    p.setServiceName(L"ReportSvc");
    for (const auto& [key, value] : keys) {
        const std::wstring name = key;
        if (name == L"name") p.setServiceName(value);
        else if (name == L"display") p.setServiceDisplayName(value);
        else if (name == L"description") p.setServiceDescription(value);
        else if (name == L"install") p.setServiceOptionInstall(value);
        else if (name == L"uninstall") p.setServiceOptionUninstall(value);
        else if (name == L"start") p.setServiceStart(value);
        else if (name == L"account") p.setServiceAccount(value);
        else if (name == L"timeout") p.setServiceStopTimeout(value);
        else if (name == L"restart") p.setServiceRestart(value);
        else if (name == L"logs") p.setServiceLogDir(value);
        else if (name == L"log size") p.setServiceLogMaxSize(value);
        else if (name == L"log keep") p.setServiceLogKeep(value);
        else ADD_FAILURE() << "no such key in the test: " << name;
    }
    return p;
}

// A record with no keys gives the defaults. The display name falls back to the service name, and
// both logs go to kHome/logs as "<name>.out.log" and "<name>.err.log".
TEST(ServiceSettings, DefaultsAndTheKeysThatChangeThem) {
    const ServiceSettings defaults = ServiceSettings::read(record({}));
    EXPECT_EQ(defaults.name, L"ReportSvc");
    EXPECT_EQ(defaults.displayName, L"ReportSvc");
    EXPECT_EQ(defaults.installOption, L"--install");
    EXPECT_EQ(defaults.uninstallOption, L"--uninstall");
    EXPECT_EQ(defaults.stopTimeoutSeconds, 30u);
    EXPECT_EQ(defaults.start(), ServiceSettings::Start::Automatic);
    EXPECT_TRUE(defaults.restartDelaysSeconds().empty());
    EXPECT_EQ(defaults.logFolder, kHome + test::native(L"/logs"));
    EXPECT_EQ(defaults.outputLog(), kHome + test::native(L"/logs/ReportSvc.out.log"));
    EXPECT_EQ(defaults.errorLog(), kHome + test::native(L"/logs/ReportSvc.err.log"));

    // The start value " Manual " is trimmed and read without regard to case. The restart list
    // allows blanks around its commas and a zero delay. The relative log folder "var/log/" is
    // resolved against kHome, and its trailing separator is dropped.
    const ServiceSettings set = ServiceSettings::read(record({{L"display", L"Report Service"},
                                                              {L"install", L"/i"},
                                                              {L"uninstall", L"/u"},
                                                              {L"start", L" Manual "},
                                                              {L"restart", L"5, 60 ,0"},
                                                              {L"logs", test::native(L"var/log/")}}));
    EXPECT_EQ(set.displayName, L"Report Service");
    EXPECT_EQ(set.installOption, L"/i");
    EXPECT_EQ(set.uninstallOption, L"/u");
    EXPECT_EQ(set.start(), ServiceSettings::Start::Manual);
    EXPECT_EQ(set.restartDelaysSeconds(), (std::vector<std::uint32_t>{5, 60, 0}));
    EXPECT_EQ(set.logFolder, kHome + test::native(L"/var/log"));

    // Without a name in the record, the one the manager started it under.
    Properties unnamed = record({});
    // An empty name makes read use its second argument, so the error log becomes "Started
    // As.err.log".
    unnamed.setServiceName(L"");
    EXPECT_EQ(ServiceSettings::read(unnamed, L"Started As").errorLog(),
              kHome + test::native(L"/logs/Started As.err.log"));
}

// read itself accepts any text. Only the accessors start() and restartDelaysSeconds() raise the
// error for a bad value, which is why each failing lambda calls one of them.
TEST(ServiceSettings, StopTimeoutStartAndRestartValues) {
    struct Timeout { const wchar_t* text; unsigned seconds; } timeouts[] = {
        {L"45", 45}, {L" 5s", 5}, {L"", 30}, {L"0", 30}, {L"-3", 30}, {L"soon", 30}, {L"999999", 86400}};
    for (const auto& c : timeouts)
        EXPECT_EQ(ServiceSettings::read(record({{L"timeout", c.text}})).stopTimeoutSeconds, c.seconds) << c.text;

    // A blank value reads as automatic, and upper case is accepted.
    struct Start { const wchar_t* text; ServiceSettings::Start start; } starts[] = {
        {L"auto", ServiceSettings::Start::Automatic}, {L"AUTO", ServiceSettings::Start::Automatic},
        {L"delayed", ServiceSettings::Start::Delayed}, {L"Manual", ServiceSettings::Start::Manual},
        {L"  ", ServiceSettings::Start::Automatic}};
    for (const auto& c : starts) EXPECT_EQ(ServiceSettings::read(record({{L"start", c.text}})).start(), c.start) << c.text;
    // Only the words auto, delayed and manual are taken. "automatic" is refused even though it
    // names the default.
    for (const wchar_t* wrong : {L"automatic", L"demand", L"disabled", L"1"})
        EXPECT_EQ(test::failureOf([&] { ServiceSettings::read(record({{L"start", wrong}})).start(); }),
                  L"tovik.service.start takes auto, delayed or manual, not " + std::wstring(wrong));
    // The refused texts are a trailing comma, another separator, a sign, a fraction, a non-number,
    // an empty item between commas and a too-large number. Each one gives the same message, ending
    // with the text as written.
    for (const wchar_t* wrong : {L"5,", L"5;10", L"-5", L"1.5", L"x", L"5,,6", L"1234567890"})
        EXPECT_EQ(test::failureOf([&] { ServiceSettings::read(record({{L"restart", wrong}})).restartDelaysSeconds(); }),
                  L"tovik.service.restart takes whole seconds separated by commas, not " + std::wstring(wrong));
}

// As with the start value, the size and keep values fail only when logMaxBytes() or logKeep() is
// called.
TEST(ServiceSettings, LogSizeAndKeepValues) {
    const struct { const wchar_t* text; std::uint64_t bytes; } sizes[] = {
        {L"", 10u << 20}, {L"0", 0}, {L"512", 512}, {L"64K", 64u << 10}, {L"64k", 64u << 10}, {L" 10M ", 10u << 20},
        {L"2G", 2ull << 30}, {L"1000000000000", 1000000000000ull}};
    for (const auto& c : sizes)
        EXPECT_EQ(ServiceSettings::read(record({{L"log size", c.text}})).logMaxBytes(), c.bytes) << c.text;
    // A lone suffix, a fraction, a blank between number and suffix, a sign, an unknown suffix and
    // values that are too large are all refused. Both "99999999999999" and "1048577G" count as too
    // large.
    for (const wchar_t* wrong : {L"lots", L"-1", L"10X", L"M", L"1.5M", L"10 M", L"+5", L"99999999999999", L"1048577G"})
        EXPECT_EQ(test::failureOf([&] { ServiceSettings::read(record({{L"log size", wrong}})).logMaxBytes(); }),
                  L"tovik.service.log.max.size takes a number of bytes, or of K, M or G, not " + std::wstring(wrong));
    // An empty value keeps 10 old files. 0 keeps none, and a leading blank is skipped.
    const struct { const wchar_t* text; unsigned keep; } keeps[] = {{L"", 10}, {L"0", 0}, {L"3", 3}, {L" 999", 999}};
    for (const auto& c : keeps)
        EXPECT_EQ(ServiceSettings::read(record({{L"log keep", c.text}})).logKeep(), c.keep) << c.text;
    // 999 is the highest count taken, so 1000 is refused along with signs, fractions and suffixes.
    for (const wchar_t* wrong : {L"lots", L"-1", L"1000", L"10X", L"2.5"})
        EXPECT_EQ(test::failureOf([&] { ServiceSettings::read(record({{L"log keep", wrong}})).logKeep(); }),
                  L"tovik.service.log.keep takes a number of old files from 0 to 999, not " + std::wstring(wrong));
}

TEST(ServiceSettings, LogFilesAreNamedAfterTheServiceWithoutCharactersFilesCannotHold) {
    EXPECT_EQ(serviceLogFile(L"L", L"a<b>c:d\"e/f\\g|h?i*j\tk", L".out.log"),
              L"L" + std::wstring(1, platform::kDirSeparator) + L"a_b_c_d_e_f_g_h_i_j_k.out.log");
    // Blanks and dots are kept as they are.
    EXPECT_EQ(serviceLogFile(L"L", L"Plain Name.1", L".err.log"),
              L"L" + std::wstring(1, platform::kDirSeparator) + L"Plain Name.1.err.log");
}

TEST(ServiceCommandLine, TheProgramQuotedTheMarkerThenEachArgumentAsTheSystemReadsItBack) {
    // An argument is quoted only when it is empty or holds a blank, a tab or a quote. A non-ASCII
    // character alone does not make it quoted.
    struct Case { const wchar_t* argument; const wchar_t* quoted; } cases[] = {
        {L"plain", L"plain"},
        {L"", L"\"\""},
        {L"b c", L"\"b c\""},
        {L"d\"e", L"\"d\\\"e\""},
        {L"f\\", L"f\\"},                          // no blank: no quotes, the backslash as it is
        {L"g h\\", L"\"g h\\\\\""},                 // before the closing quote: doubled
        {L"i\\\"j", L"\"i\\\\\\\"j\""},             // before a quote: doubled, and the quote escaped
        {L"k\\l m", L"\"k\\l m\""},                 // elsewhere: as it is
        {L"tab\there", L"\"tab\there\""},
        {L"caf\u00e9", L"caf\u00e9"},
    };
    Strings arguments;
    // The expected line is the program in quotes, then the marker, then each quoted argument after
    // one blank.
    std::wstring expected = L"\"" + kExe + L"\" --tovik-service";
    for (const auto& c : cases) {
        // quoteArgument is checked on each case on its own as well as inside the full command
        // line.
        EXPECT_EQ(platform::quoteArgument(c.argument), c.quoted) << c.argument;
        arguments.push_back(c.argument);
        expected += L" " + std::wstring(c.quoted);
    }
    EXPECT_EQ(serviceCommandLine(kExe, arguments), expected);
#ifdef _WIN32
    // The system's own parser gives every argument back unchanged.
    Strings parsed = platform::splitCommandLine(serviceCommandLine(kExe, arguments));
    ASSERT_EQ(parsed.size(), arguments.size() + 2);
    EXPECT_EQ(parsed[0], kExe);
    EXPECT_EQ(parsed[1], L"--tovik-service");
    EXPECT_EQ(Strings(parsed.begin() + 2, parsed.end()), arguments);
#endif
}

// An empty account is reported as LocalSystem. Manual start clears automaticStart. Delayed start
// keeps it set and adds a DelayedAutomaticStart option.
TEST(InstallService, RegistersTheDefinitionAndTheSettingsEachConfigurationAsks) {
    struct Case {
        const char* what;
        Properties properties;
        bool automatic;
        std::wstring displayName;
        std::wstring account;
        std::vector<Kind> kinds;
        std::wstring done;
    } cases[] = {
        {"defaults", record({}), true, L"ReportSvc", L"",
         {Kind::PreshutdownTimeout, Kind::FailureActionsOnErrorExit},
         L"Installed the service ReportSvc (start: automatic, account: LocalSystem)"},
        {"everything", record({{L"display", L"Report"}, {L"description", L"Makes reports"}, {L"start", L"delayed"},
                               {L"account", L"NT AUTHORITY\\LocalService"}, {L"restart", L"5,60"}}),
         true, L"Report", L"NT AUTHORITY\\LocalService",
         {Kind::Description, Kind::PreshutdownTimeout, Kind::FailureActions, Kind::FailureActionsOnErrorExit,
          Kind::DelayedAutomaticStart},
         L"Installed the service ReportSvc (start: delayed automatic, account: NT AUTHORITY\\LocalService)"},
        {"manual", record({{L"start", L"manual"}, {L"account", L"NT SERVICE\\ReportSvc"}}), false, L"ReportSvc",
         L"NT SERVICE\\ReportSvc", {Kind::PreshutdownTimeout, Kind::FailureActionsOnErrorExit},
         L"Installed the service ReportSvc (start: manual, account: NT SERVICE\\ReportSvc)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::FakeServiceManager manager;
        // The argument "80 81" holds a blank, so the registered command line has to show it
        // quoted.
        const ServiceReport report = installService(c.properties, {L"--port", L"80 81"});
        EXPECT_EQ(report.done, c.done);
        EXPECT_TRUE(report.warnings.empty());
        // The manager records each definition it is asked to create; exactly one is expected.
        ASSERT_EQ(manager.created.size(), 1u);
        const platform::ServiceDefinition& created = manager.created[0];
        EXPECT_EQ(created.name, L"ReportSvc");
        EXPECT_EQ(created.displayName, c.displayName);
        EXPECT_EQ(created.commandLine, L"\"" + kExe + L"\" --tovik-service --port \"80 81\"");
        EXPECT_EQ(created.automaticStart, c.automatic);
        EXPECT_EQ(created.account, c.account);
        // Options are compared in the order they were applied. Description is expected only when
        // one is set, and FailureActions only when restart delays are set. PreshutdownTimeout and
        // FailureActionsOnErrorExit come in every case.
        std::vector<Kind> kinds;
        for (const ServiceOption& option : manager.options) kinds.push_back(option.kind);
        EXPECT_EQ(kinds, c.kinds);
        for (const ServiceOption& option : manager.options) {
            if (option.kind == Kind::Description) {
                EXPECT_EQ(option.text, L"Makes reports");
            }
            // The system waits at shutdown for the stop timeout and a little more.
            if (option.kind == Kind::PreshutdownTimeout) {
                // With the default 30-second stop timeout this is 40000 ms, 10 seconds above the
                // timeout.
                EXPECT_EQ(option.milliseconds, 40000u);
            }
            if (option.kind == Kind::FailureActions) {
                // The restart value "5,60" becomes 5000 and 60000 ms. The failure count resets
                // after 86400 seconds, one day.
                EXPECT_EQ(option.restartDelaysMs, (std::vector<std::uint32_t>{5000, 60000}));
                EXPECT_EQ(option.resetSeconds, 86400u);
            }
        }
        // Creation comes first and event registration with the program path comes last. No remove
        // call shows that the install was not rolled back.
        EXPECT_EQ(manager.calls.front(), L"create ReportSvc");
        EXPECT_EQ(manager.calls.back(), L"register events ReportSvc " + kExe);
        EXPECT_EQ(std::count(manager.calls.begin(), manager.calls.end(), L"remove ReportSvc"), 0);
    }
}

TEST(InstallService, LevelsTheSystemDoesNotSupportAreWarnedAboutAndTheInstallGoesOn) {
    test::FakeServiceManager manager;
    // A failure is keyed by the operation and the option kind's number. Code 124 on these two
    // kinds, and code 5 on event registration, turn into warnings instead of refusals.
    manager.failures[L"configure " + std::to_wstring(static_cast<int>(Kind::FailureActionsOnErrorExit))] = 124;
    manager.failures[L"configure " + std::to_wstring(static_cast<int>(Kind::DelayedAutomaticStart))] = 124;
    manager.failures[L"register events"] = 5;
    const ServiceReport report = installService(record({{L"start", L"delayed"}}), {});
    // The done text still reports delayed automatic start even though the delay setting failed;
    // the second warning states the difference.
    EXPECT_EQ(report.done, L"Installed the service ReportSvc (start: delayed automatic, account: LocalSystem)");
    EXPECT_EQ(report.warnings,
              (Strings{L"Warning: the service ReportSvc gets its recovery actions only when its process ends "
                       L"unexpectedly, not when it stops with an error code: this system does not support the "
                       L"setting. System error 124",
                       L"Warning: the service ReportSvc starts automatically without delay: this system does not "
                       L"support the setting. System error 124",
                       L"Warning: the events of the service ReportSvc show in the event log without this program's "
                       L"message table: access is denied; run the command from an elevated command prompt (Run as "
                       L"administrator). System error 5"}));
    // The service stays created and is not removed after the warnings.
    EXPECT_EQ(manager.created.size(), 1u);
    EXPECT_EQ(std::count(manager.calls.begin(), manager.calls.end(), L"remove ReportSvc"), 0);
}

TEST(InstallService, EveryRefusalIsOneMessageWithTheSystemsCode) {
    const std::wstring prefix = L"Cannot install the service ReportSvc: ";
    // Each known creation code maps to its own explanation. Every message keeps the ". System
    // error N" ending.
    struct Case { unsigned long code; std::wstring message; } cases[] = {
        {5, prefix + L"access is denied; run the command from an elevated command prompt (Run as administrator). "
                     L"System error 5"},
        {123, prefix + L"the name is not valid for a service (it may not hold / or \\). System error 123"},
        {1057, prefix + L"the account of tovik.service.account does not exist. System error 1057"},
        {1072, prefix + L"a service of this name has been removed but still runs; it goes once it has stopped. "
                        L"System error 1072"},
        {1073, prefix + L"a service of this name is installed already. System error 1073"},
        {1078, prefix + L"another service has this name or display name. System error 1078"},
        {50, prefix + L"this system has no Windows service control manager. System error 50"},
    };
    for (const auto& c : cases) {
        test::FakeServiceManager manager;
        manager.failures[L"create"] = c.code;
        EXPECT_EQ(test::failureOf([] { installService(record({}), {}); }), c.message);
        // A refused creation must not be followed by any configuration call.
        EXPECT_TRUE(manager.options.empty());  // nothing configured after a refusal
    }
    // Other codes with the system's own text.
    test::FakeServiceManager manager;
    // Code 87 has no own text, so only the prefix and the ". System error 87" ending are checked.
    // The middle is the system's text and may differ between machines.
    manager.failures[L"create"] = 87;
    const std::wstring message = test::failureOf([] { installService(record({}), {}); });
    EXPECT_EQ(message.substr(0, prefix.size()), prefix);
    EXPECT_TRUE(endsWith(message, L". System error 87")) << message;
}

TEST(InstallService, WrongSettingsRegisterNothingAndAFailedLevelRemovesTheService) {
    // Settings are checked before the manager is asked anything, so a bad start, restart, log size
    // or log keep value leaves the call list empty.
    for (auto keys : {std::make_pair(L"start", L"sometimes"), std::make_pair(L"restart", L"soon"),
                      std::make_pair(L"log size", L"lots"), std::make_pair(L"log keep", L"-1")}) {
        test::FakeServiceManager manager;
        // Only that some failure is raised is checked here, not its message.
        EXPECT_NE(test::failureOf([&] { installService(record({{keys.first, keys.second}}), {}); }), L"<no failure>");
        EXPECT_TRUE(manager.calls.empty()) << keys.first;
    }
    test::FakeServiceManager manager;
    // A failure configuring the description is fatal, unlike the kinds warned about above.
    // Description is the first option applied, so the service is removed right after that one
    // configure call.
    manager.failures[L"configure " + std::to_wstring(static_cast<int>(Kind::Description))] = 5;
    EXPECT_EQ(test::failureOf([] { installService(record({{L"description", L"text"}}), {}); }),
              L"Cannot configure the service ReportSvc: access is denied; run the command from an elevated command "
              L"prompt (Run as administrator). System error 5");
    EXPECT_EQ(manager.calls, (Strings{L"create ReportSvc", L"configure ReportSvc", L"remove ReportSvc"}));
}

TEST(UninstallService, AStoppedServiceIsRemovedARunningOneStoppedAndWaitedForFirst) {
    using S = ServiceState;
    struct Case {
        const char* what;
        // Every query after the stop call is preceded by a pause, so the pause count equals the
        // number of those queries.
        std::vector<S> states;  // the answers to the queries, in turn
        unsigned long stopError;
        Strings calls;
        unsigned pauses;
        std::wstring done;
    } cases[] = {
        {"stopped", {S::Stopped}, 0, {L"query S", L"remove S", L"unregister events S"}, 0, L"Removed the service S"},
        {"running", {S::Running, S::StopPending, S::StopPending, S::Stopped}, 0,
         {L"query S", L"stop S", L"query S", L"query S", L"query S", L"remove S", L"unregister events S"}, 3,
         L"Stopped and removed the service S"},
        // Stopping already, or still starting: waited for all the same.
        {"stopping", {S::StopPending, S::Stopped}, 1061,
         {L"query S", L"stop S", L"query S", L"remove S", L"unregister events S"}, 1,
         L"Stopped and removed the service S"},
        {"starting", {S::StartPending, S::Stopped}, 1052,
         {L"query S", L"stop S", L"query S", L"remove S", L"unregister events S"}, 1,
         L"Stopped and removed the service S"},
        {"ended meanwhile", {S::Running, S::Stopped}, 1062,
         {L"query S", L"stop S", L"query S", L"remove S", L"unregister events S"}, 1,
         L"Stopped and removed the service S"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::FakeServiceManager manager;
        manager.states = c.states;
        manager.failures[L"stop"] = c.stopError;
        // The "name" key replaces ReportSvc, which is why every expected call names S.
        EXPECT_EQ(uninstallService(record({{L"name", L"S"}})).done, c.done);
        EXPECT_EQ(manager.calls, c.calls);
        EXPECT_EQ(manager.pauses, c.pauses);
    }
}

TEST(UninstallService, AServiceThatDoesNotStopIsWaitedForAsLongAsItsStopTimeoutAndRemovedAnyway) {
    test::FakeServiceManager manager;
    // After the first answer the last state repeats, as the timeout case shows, so the service
    // never answers Stopped. It is removed once the waiting ends.
    manager.states = {ServiceState::Running, ServiceState::StopPending};
    const ServiceReport report = uninstallService(record({{L"timeout", L"5"}}));
    // With a 5-second stop timeout the total wait is 20 seconds. pausedMs sums every pause, giving
    // 20000.
    EXPECT_EQ(report.done, L"Removed the service ReportSvc, which had not stopped in time and goes once it has "
                           L"stopped. Seconds waited: 20");
    EXPECT_EQ(manager.pausedMs, 20000u);
    EXPECT_EQ(manager.calls.back(), L"unregister events ReportSvc");
    // Removal comes second to last and event unregistration last, as in the normal order.
    EXPECT_EQ(manager.calls.end()[-2], L"remove ReportSvc");
}

TEST(UninstallService, EveryRefusalIsOneMessageWithTheSystemsCode) {
    struct Case { const wchar_t* operation; unsigned long code; std::wstring message; } cases[] = {
        {L"query", 1060, L"Cannot uninstall the service ReportSvc: no service of this name is installed. System error 1060"},
        {L"query", 5, L"Cannot uninstall the service ReportSvc: access is denied; run the command from an elevated "
                      L"command prompt (Run as administrator). System error 5"},
        {L"stop", 5, L"Cannot stop the service ReportSvc: access is denied; run the command from an elevated command "
                     L"prompt (Run as administrator). System error 5"},
        {L"remove", 1072, L"Cannot uninstall the service ReportSvc: a service of this name has been removed but still "
                          L"runs; it goes once it has stopped. System error 1072"},
    };
    for (const auto& c : cases) {
        test::FakeServiceManager manager;
        // Running then Stopped lets the stop and remove operations be reached, so their failures
        // can surface. A query failure ends the uninstall before any stop.
        manager.states = {ServiceState::Running, ServiceState::Stopped};
        manager.failures[c.operation] = c.code;
        // A failure to stop gets its own "Cannot stop" prefix. Query and removal failures use
        // "Cannot uninstall".
        EXPECT_EQ(test::failureOf([] { uninstallService(record({})); }), c.message) << c.operation;
    }
}

}  // namespace
}  // namespace tovik
