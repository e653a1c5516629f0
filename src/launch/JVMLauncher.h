// Runs the configured Java program inside the launcher's own process: loads
// the chosen JVM library, creates the JVM on a thread of its own with the
// stack that -Xss asks for (as `java` does), runs the main class's main method
// with the program arguments, and destroys the JVM when main returns.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cache/StartupCache.h"
#include "jar/MainJar.h"
#include "jni/JniTypes.h"
#include "jni/JvmInitArgs.h"
#include "platform/Console.h"
#include "platform/Libraries.h"
#include "platform/Threads.h"

namespace tovik {

class Properties;
class JVMCandidate;

// What a host of the launch (a service, the startup cache) hears of it.
struct LaunchHooks {
    // Just before main is called: the program runs.
    std::function<void()> beforeMain;
    // The end of the JVM, with the process's exit code: System.exit(n) and a
    // JVM that aborts (code 3) call it from the JVM's own exit and abort hooks,
    // on whatever thread ends the JVM; a normal end after the JVM was
    // destroyed (0) and an exception out of main (1) from the launch. Called
    // once at most.
    std::function<void(int code)> onEnd;
};

// Owns what one launch keeps alive: the JVM library, the option texts the JVM
// was given, the console handler's registration. While it exists, it is the
// launcher that console events and the JVM's hooks reach (s_instance).
class JVMLauncher {
public:
    // `choiceLog` is how the JVM was chosen, for the debug log.
    explicit JVMLauncher(Properties* properties, std::vector<std::wstring> choiceLog = {}, LaunchHooks hooks = {});
    virtual ~JVMLauncher();
    JVMLauncher(const JVMLauncher&) = delete;
    JVMLauncher& operator=(const JVMLauncher&) = delete;

    // Every failure is reported (message, exit code 1); returns the exit code
    // only after main returned and the JVM was destroyed.
    int launch();

    // The console control handler: handled or not. Ctrl+C, Ctrl+Break, close
    // and shutdown call the main class's initiateExit(0).
    static bool consoleCtrlHandler(platform::ConsoleEvent event);
    // Calls the main class's static initiateExit(int) with 0 on the calling
    // thread, attached to the JVM for the call. False when the JVM does not run
    // (not yet, or no more) or the class has no such method. Any thread may
    // call it at any time: the JVM's end waits for a call in progress before
    // the library is unloaded.
    bool callInitiateExit();
    // Asks the running JVM to end as System.exit(code) does (shutdown hooks
    // run), from the calling thread, attached for the call. False when the JVM
    // does not run. Any thread, at any time, as callInitiateExit.
    bool callSystemExit(int code);

    // Runs `work` on the calling thread attached to the running JVM, and
    // detaches it after: an exception that `work` leaves pending goes to the
    // thread's uncaught-exception handler then, as any Java thread's does.
    // False when the JVM does not run. Any thread, at any time, as
    // callInitiateExit; the JVM's end waits for the call.
    bool callAttached(const std::function<void(jni::JNIEnv*)>& work);

    // Asks the running Java program to end, from any thread (a console
    // event, a service's stop request): the main class's initiateExit(0),
    // else, when `orSystemExit`, System.exit(0). The launcher cannot go while
    // the call runs. False when no launcher exists or neither could be called.
    static bool askToEnd(bool orSystemExit);

    // callAttached on the launcher that exists, held in place for the call
    // (as askToEnd holds it); false when there is none or its JVM does not
    // run.
    static bool callOnRunningJvm(const std::function<void(jni::JNIEnv*)>& work);

    // The launcher while it exists: the one that console events, other
    // threads' requests and the JVM's hooks reach. Set and cleared by the
    // launcher itself; the hooks read it without a lock (they run while the
    // JVM does, inside the launcher's life), other threads through askToEnd.
    static std::atomic<JVMLauncher*> s_instance;

private:
    void changeWorkingDirectory();
    // The main class or jar: read and checked before anything is loaded.
    void prepareMain();
    void writeDebugLog(const JVMCandidate& jvm);
    // The C run-time preload and the splash screen, from the JVM's installation.
    void loadJavaHomeLibraries(const JVMCandidate& jvm);
    void showSplash(platform::Library& splash, const std::wstring& file);
    void loadJvmLibrary(const std::wstring& jvmPath);
    std::size_t threadStackSize() const;
    // The launch from the JVM's creation to its end, on the thread that will
    // be Java's main thread.
    int runJava(bool ownThread);
    void addLaunchOptions(bool ownThread);
    jni::JNIEnv* createJavaVM();
    // Decides the class-data cache's options and notes them in the debug log.
    void prepareStartupCache();
    void applyJarManifest(jni::JNIEnv* env);
    jni::jobjectArray newArgumentArray(jni::JNIEnv* env);
    void ended(int code);

    static void TOVIK_JNICALL exitHook(jni::jint code);
    static void TOVIK_JNICALL abortHook();

    Properties* m_properties;
    std::vector<std::wstring> m_choiceLog;
    LaunchHooks m_hooks;
    std::atomic<bool> m_ended{false};
    // The main class (as configured, or as the jar names it) as JNI names it.
    std::wstring m_mainClassForJni;
    std::optional<MainJar> m_mainJar;
    // The jar's manifest decides (no main class configured).
    bool m_runsJar = false;
    jni::CreateJavaVMFunction m_createJavaVM = nullptr;
    jni::GetDefaultJavaVMInitArgsFunction m_getDefaultInitArgs = nullptr;
    std::atomic<jni::JavaVM*> m_javaVM{nullptr};
    // Held by other threads while they call into the JVM, and by the launch
    // to declare the JVM gone before its library is unloaded.
    platform::Mutex m_otherThreadCalls;
    std::unique_ptr<platform::Library> m_jvmLibrary;
    JvmOptionStorage m_options;
    std::optional<platform::ConsoleHandlerScope> m_consoleHandler;
    // The class-data cache of this launch (tovik.startup.cache).
    StartupCache m_startupCache;
};

}  // namespace tovik
