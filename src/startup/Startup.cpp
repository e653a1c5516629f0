#include "startup/Startup.h"

#include "base/Guard.h"
#include "base/LauncherError.h"
#include "base/PathText.h"
#include "cache/CacheHelper.h"
#include "config/Properties.h"
#include "instance/InstanceOwner.h"
#include "instance/LaterStart.h"
#include "launch/DebugLog.h"
#include "launch/JVMLauncher.h"
#include "platform/InstanceChannel.h"
#include "platform/Process.h"
#include "startup/HandOffDelivery.h"
#include "startup/LaunchSession.h"

namespace tovik {
namespace {

constexpr const wchar_t* kDebugFileVariable = L"TOVIK_DEBUG_FILE";

std::wstring s_callerDirectory;

// The current directory as it was when the process started: read once, the
// first time it is asked for.
const std::wstring& callerDirectory() {
    if (s_callerDirectory.empty()) s_callerDirectory = platform::currentDirectory();
    return s_callerDirectory;
}

}  // namespace

void forgetCallerDirectory() { s_callerDirectory.clear(); }

std::vector<std::wstring> buildArgumentVector(const std::wstring& commandTail) {
    std::vector<std::wstring> argv;
    argv.push_back(platform::executablePath());
    // An empty tail has no tokens (the system's splitter would answer the
    // executable's path for it).
    if (!commandTail.empty())
        for (std::wstring& token : platform::splitCommandLine(commandTail)) argv.push_back(std::move(token));
    return argv;
}

int runProgram(const std::vector<std::wstring>& argv, const std::function<int()>& program) {
    // The launcher started again in the background to make a class-data cache.
    std::wstring role;
    if (platform::getEnvironment(kCacheHelperVariable, role)) {
        if (role == kCacheHelperBuild) return runCacheBuilder(argv);
        if (role == kCacheHelperCreate) return runCacheCreator(argv);
    }
    return program();
}

int run(const std::vector<std::wstring>& argv) {
    return runProgram(argv, [&] {
        return guarded(nullptr, Messages::Shown, [&] {
            LaunchSession session;
            createProperties(session, argv);
            return launchWithProperties(session);
        });
    });
}

void enterApplicationHome(const std::wstring& home) {
    // Relative paths that reach the JVM as written (class path entries, the
    // working folder) are taken from the current folder: going on from the
    // caller's folder would quietly take them from there.
    guarded(nullptr, Messages::Shown, [&] {
        if (!home.empty() && !platform::changeDirectory(home))
            throw LauncherError(L"Could not change directory to the application home " + home);
    });
}

void createProperties(LaunchSession& session, const std::vector<std::wstring>& argv,
                      const Properties::JvmChooser& chooser) {
    guarded(nullptr, Messages::Shown, [&] {
        Properties& properties = session.properties();
        properties.setFullPathAndNameOfExe(platform::executablePath());
        properties.setCallerDir(callerDirectory());
        enterApplicationHome(properties.getSelfHomePath());
        // The environment can switch the debug log on without a change to the
        // installation; tovik.debug.file, read later, wins. A relative path is
        // the caller's, as the user typed it.
        std::wstring debugFile;
        if (session.readsDebugFileFromEnvironment() && platform::getEnvironment(kDebugFileVariable, debugFile) &&
            !debugFile.empty())
            properties.setDebugFile(resolvedAgainst(callerDirectory(), debugFile));
        const std::size_t tokens = argv.empty() ? 0 : argv.size() - 1;
        properties.setCommandLineArgumentCount(static_cast<std::int32_t>(tokens));
        for (std::size_t i = 1; i < argv.size(); ++i) properties.setCommandLineArgument(argv[i], i - 1);
        if (chooser) properties.load(chooser);
        else properties.load([&session](Properties& record) { return session.chooseJvm(record); });
    });
}

int launchWithProperties(LaunchSession& session) {
    return guarded(nullptr, Messages::Shown, [&] {
        if (!session.properties().getServiceName().empty())
            throw LauncherError(L"Use the TovikConsole32.exe or TovikConsole64.exe for Windows services.");
        return launchSession(session);
    });
}

int launchSession(LaunchSession& session) {
    Properties& properties = session.properties();
    const std::wstring& name = properties.getSingleInstance();
    if (name.empty()) {
        JVMLauncher launcher(&properties, session.choiceLog());
        return launcher.launch();
    }
    // One instance per user: a later start hands its arguments to the first
    // and is done; the first serves later starts for as long as it runs.
    std::unique_ptr<platform::InstanceChannel> channel = guarded(nullptr, Messages::Shown, [&] {
        return claimInstance(name, HandOff{properties.getCallerDir(), properties.getCommandLineArguments()});
    });
    if (!channel) {
        const std::wstring& file = properties.getDebugFile();
        if (!file.empty()) {
            writeDebugLine(file, debugHeader(properties));
            writeDebugLine(file, L"Single instance " + name + L": the arguments went to the running program.");
        }
        return 0;
    }
    HandOffDelivery delivery(properties);
    InstanceOwner owner(std::move(channel), [&delivery](HandOff handOff) { delivery.receive(std::move(handOff)); });
    LaunchHooks hooks;
    hooks.beforeMain = [&delivery] { delivery.jvmRunning(); };
    JVMLauncher launcher(&properties, session.choiceLog(), std::move(hooks));
    return launcher.launch();
}

}  // namespace tovik
