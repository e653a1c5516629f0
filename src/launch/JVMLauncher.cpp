#include "launch/JVMLauncher.h"

#include <utility>

#include "base/Guard.h"
#include "base/LauncherError.h"
#include "base/TextReaders.h"
#include "base/Utf8Text.h"
#include "cache/JvmOutputHook.h"
#include "config/EmbeddedJar.h"
#include "config/Properties.h"
#include "config/VmOptionSources.h"
#include "jvm/JavaRuntimeFiles.h"
#include "jvm/JVMCandidate.h"
#include "launch/DebugLog.h"
#include "launch/JavaStrings.h"
#include "launch/JvmOptions.h"
#include "launch/MainMethod.h"
#include "launch/StackSize.h"
#include "platform/Console.h"
#include "platform/DecimalText.h"
#include "platform/Desktop.h"
#include "platform/JavaInstallation.h"
#include "platform/Libraries.h"
#include "platform/Process.h"
#include "platform/Text.h"
#include "platform/Threads.h"

namespace tovik {
namespace {

using SplashInitFunction = int (*)();
using SplashLoadFileFunction = int (*)(const char* fileName);
using SplashLoadMemoryFunction = int (*)(void* data, int size);
using SplashSetFileJarNameFunction = void (*)(const char* fileName, const char* jarName);

constexpr const wchar_t* kLaunchError = L"Error while launching program with JVM.";
// What a JVM that aborts leaves as exit code (abort() on Windows).
constexpr int kAbortExitCode = 3;

bool exceptionPending(jni::JNIEnv* env) { return env->functions->ExceptionOccurred(env) != nullptr; }

// Lets the JVM print the pending exception, then fails with `message`.
[[noreturn]] void describeAndThrow(jni::JNIEnv* env, const std::wstring& message) {
    env->functions->ExceptionDescribe(env);
    throw LauncherError(message);
}

std::wstring bitsOf(const std::wstring& machine) {
    if (machine == L"i386") return L"32-bit";
    if (machine == L"amd64" || machine == L"arm64") return L"64-bit";
    return machine;
}

bool hasOption(const std::vector<std::wstring>& options, const std::wstring& prefix) {
    for (const std::wstring& option : options)
        if (startsWith(option, prefix)) return true;
    return false;
}

// A static method that a JVM may lack (older ones, or one without the
// module): the class and method when both are found. Any exception of the
// lookup is cleared; a missing method only means the step is skipped.
struct StaticMethod {
    jni::jclass clazz = nullptr;
    jni::jmethodID id = nullptr;
};

StaticMethod optionalStaticMethod(jni::JNIEnv* env, const char* className, const char* name, const char* signature) {
    StaticMethod method;
    method.clazz = env->functions->FindClass(env, className);
    if (method.clazz) method.id = env->functions->GetStaticMethodID(env, method.clazz, name, signature);
    env->functions->ExceptionClear(env);
    return method;
}

// The JVM attached to the calling thread for as long as it lives.
class AttachedThread {
public:
    explicit AttachedThread(jni::JavaVM* vm) : m_vm(vm) {
        if (m_vm && (m_vm->functions->AttachCurrentThread(m_vm, reinterpret_cast<void**>(&m_env), nullptr) < 0 || !m_env))
            m_env = nullptr;
    }
    ~AttachedThread() {
        if (m_env) m_vm->functions->DetachCurrentThread(m_vm);
    }
    AttachedThread(const AttachedThread&) = delete;
    AttachedThread& operator=(const AttachedThread&) = delete;
    jni::JNIEnv* env() const { return m_env; }

private:
    jni::JavaVM* m_vm;
    jni::JNIEnv* m_env = nullptr;
};

}  // namespace

std::atomic<JVMLauncher*> JVMLauncher::s_instance{nullptr};

namespace {

// Held while another thread calls into the launcher, and by the launcher to
// come and go.
platform::Mutex& instanceLock() {
    static platform::Mutex* const lock = new platform::Mutex();  // never destroyed: threads may outlive statics
    return *lock;
}

}  // namespace

JVMLauncher::JVMLauncher(Properties* properties, std::vector<std::wstring> choiceLog, LaunchHooks hooks)
    : m_properties(properties), m_choiceLog(std::move(choiceLog)), m_hooks(std::move(hooks)) {
    platform::MutexLock hold(instanceLock());
    s_instance = this;
}

JVMLauncher::~JVMLauncher() {
    m_consoleHandler.reset();
    platform::MutexLock hold(instanceLock());
    JVMLauncher* self = this;
    s_instance.compare_exchange_strong(self, nullptr);
}

bool JVMLauncher::askToEnd(bool orSystemExit) {
    platform::MutexLock hold(instanceLock());
    JVMLauncher* launcher = s_instance.load();
    if (!launcher) return false;
    return launcher->callInitiateExit() || (orSystemExit && launcher->callSystemExit(0));
}

bool JVMLauncher::callOnRunningJvm(const std::function<void(jni::JNIEnv*)>& work) {
    platform::MutexLock hold(instanceLock());
    JVMLauncher* launcher = s_instance.load();
    return launcher && launcher->callAttached(work);
}

int JVMLauncher::launch() {
    return guarded(kLaunchError, Messages::Shown, [&] {
        changeWorkingDirectory();

        JVMCandidate* jvm = m_properties->getFoundJvm();
        if (!jvm) throw LauncherError(L"No JVM was chosen.");
        // From here on every reading of the options (the stack size, the class
        // path, the startup cache's key) sees them from every source.
        placeVmOptionSources(*m_properties);
        writeDebugLog(*jvm);
        prepareMain();

        loadJavaHomeLibraries(*jvm);
        loadJvmLibrary(jvm->getJvmPath());

        // As `java` does: the JVM and main run on a thread whose stack has the
        // size -Xss asks for; this thread waits for it. Without such a thread
        // the launch goes on here.
        int code = 0;
        if (std::unique_ptr<platform::Thread> thread =
                platform::Thread::start([&] { code = runJava(true); }, threadStackSize()))
            thread->join();
        else
            code = runJava(false);
        return code;
    });
}

void JVMLauncher::changeWorkingDirectory() {
    const std::wstring& dir = m_properties->getWorkingDir();
    if (!dir.empty() && !platform::changeDirectory(dir)) throw LauncherError(L"Could not change directory to " + dir);
}

void JVMLauncher::prepareMain() {
    const std::wstring& configured = m_properties->getMainClass();
    if (!m_properties->getMainJar().empty()) {
        // With a main class of its own the jar is only put first on the class
        // path, as `java -cp app.jar Main` has it; without one it runs as
        // `java -jar app.jar` runs it.
        m_runsJar = configured.empty();
        if (const std::optional<EmbeddedJar>& builtIn = m_properties->getBuiltInJar())
            m_mainJar = MainJar::readBuiltIn(m_properties->getMainJar(), JarSpan{builtIn->offset(), builtIn->length()},
                                             m_runsJar);
        else
            m_mainJar = MainJar::read(m_properties->getMainJar(), m_runsJar);
    }
    // The manifest's Main-Class may be written with '.' or '/'.
    m_mainClassForJni = jniClassName(m_runsJar ? m_mainJar->mainClass() : configured);
    if (m_mainClassForJni.empty())
        throw LauncherError(L"No main class is configured: set tovik.main.class, or tovik.main.jar to a jar that "
                            L"names one.");
}

void JVMLauncher::writeDebugLog(const JVMCandidate& jvm) {
    const std::wstring& file = m_properties->getDebugFile();
    if (file.empty()) return;
    writeDebugLine(file, debugHeader(*m_properties));
    writeDebugLine(file, L"The chosen JVM: " + jvm.toString());
    writeDebugLine(file, L"The properties chosen: " + m_properties->toString());
    if (const std::optional<EmbeddedJar>& builtIn = m_properties->getBuiltInJar())
        writeDebugLine(file, L"The main jar is built into the program: " + m_properties->getMainJar() + L", " +
                                 platform::decimalText(builtIn->length()) + L" bytes at offset " +
                                 platform::decimalText(builtIn->offset()));
    // How the choice was made: what was found, what was left out and why.
    for (const std::wstring& line : m_choiceLog) writeDebugLine(file, L"JVM choice: " + line);
    // Where the options from outside the configuration came from.
    for (const std::wstring& line : m_properties->vmOptionSources().debugLines()) writeDebugLine(file, line);
}

void JVMLauncher::loadJavaHomeLibraries(const JVMCandidate& jvm) {
    // A JVM configured by its library path has no Java home: the installation
    // its library stands in serves for the libraries that accompany it. Without
    // one nothing is loaded relative to a home, as an empty home would name
    // folders at the root of the current drive.
    std::wstring javaHome = jvm.getJavaHomePath();
    if (javaHome.empty()) javaHome = javaruntime::homeOfJvmLibrary(jvm.getJvmPath());
    if (javaHome.empty()) return;

    // The JVM library of newer Java versions, and its splash-screen library,
    // need the C run-time that the Java home's bin folder holds.
    const platform::JavaInstallationLayout& layout = platform::javaInstallationLayout();
    platform::addLibrarySearchDirectory(javaHome + layout.companionFolder);

    std::wstring ignored;
    for (const wchar_t* name : layout.cRuntimeLibraries) {
        if (std::unique_ptr<platform::Library> runtime = platform::Library::load(javaHome + name, ignored)) {
            runtime->release();
            break;
        }
    }

    // The configured splash screen, else the one the main jar names.
    const std::wstring& splashFile = m_properties->getSplashFile();
    if (splashFile.empty() && (!m_runsJar || m_mainJar->splashImageEntry().empty())) return;
    std::unique_ptr<platform::Library> splash = platform::Library::load(javaHome + layout.splashLibrary, ignored);
    if (!splash) return;
    showSplash(*splash, splashFile);
    splash->release();  // the splash screen stays until Java closes it
}

void JVMLauncher::showSplash(platform::Library& splash, const std::wstring& file) {
    auto init = reinterpret_cast<SplashInitFunction>(splash.symbol("SplashInit"));
    auto setFileJarName = reinterpret_cast<SplashSetFileJarNameFunction>(splash.symbol("SplashSetFileJarName"));
    if (!file.empty()) {
        auto loadFile = reinterpret_cast<SplashLoadFileFunction>(splash.symbol("SplashLoadFile"));
        if (init) init();
        std::string narrowFile;
        if (!platform::toNarrow(file, narrowFile)) return;
        if (loadFile) loadFile(narrowFile.c_str());
        if (setFileJarName) setFileJarName(narrowFile.c_str(), nullptr);
        return;
    }
    // The jar's image, read from the jar as `java -jar` does.
    auto loadMemory = reinterpret_cast<SplashLoadMemoryFunction>(splash.symbol("SplashLoadMemory"));
    std::string image;
    std::string jarName;
    if (!loadMemory || !m_mainJar->readSplashImage(image) || image.size() > 0x7FFFFFFF ||
        !platform::toNarrow(m_mainJar->path(), jarName))
        return;
    if (init) init();
    loadMemory(image.data(), static_cast<int>(image.size()));
    if (setFileJarName) setFileJarName(m_mainJar->splashImageEntry().c_str(), jarName.c_str());
}

void JVMLauncher::loadJvmLibrary(const std::wstring& jvmPath) {
    std::wstring reason;
    m_jvmLibrary = platform::Library::load(jvmPath, reason);
    if (!m_jvmLibrary) {
        std::wstring message = L"Cannot load the JVM library " + jvmPath + L": " + reason;
        const std::wstring machine = platform::libraryMachine(jvmPath);
        const std::wstring own = platform::ownMachine();
        // Between machines of one word size (x64 and ARM64) the machines alone tell it.
        if (!machine.empty() && machine != own && bitsOf(machine) == bitsOf(own))
            message += L". It is a library for " + machine + L" and this launcher is a program for " + own + L".";
        else if (!machine.empty() && machine != own)
            message += L". It is a " + bitsOf(machine) + L" library (" + machine + L") and this launcher is a " +
                       bitsOf(own) + L" program (" + own + L").";
        throw LauncherError(message);
    }
    m_createJavaVM = reinterpret_cast<jni::CreateJavaVMFunction>(m_jvmLibrary->symbol("JNI_CreateJavaVM"));
    if (!m_createJavaVM) throw LauncherError(L"The JVM library " + jvmPath + L" has no entry point JNI_CreateJavaVM.");
    m_getDefaultInitArgs =
        reinterpret_cast<jni::GetDefaultJavaVMInitArgsFunction>(m_jvmLibrary->symbol("JNI_GetDefaultJavaVMInitArgs"));
}

std::size_t JVMLauncher::threadStackSize() const {
    if (const std::size_t requested = requestedStackSize(m_properties->getJavaSystemProperties())) return requested;
    // The JVM's own default, which it gives for the init arguments of JNI 1.1.
    if (!m_getDefaultInitArgs) return 0;
    jni::JDK1_1InitArgs defaults{};
    defaults.version = jni::JNI_VERSION_1_1;
    m_getDefaultInitArgs(&defaults);
    return defaults.javaStackSize > 0 ? static_cast<std::size_t>(defaults.javaStackSize) : 0;
}

int JVMLauncher::runJava(bool ownThread) {
    return guarded(kLaunchError, Messages::Shown, [&] {
        // Holds the launcher's place while the JVM loads, when the heap is
        // capped by the free address space.
        std::optional<platform::PlaceholderWindow> placeholder;
        if (m_properties->isMemoryCheckLimits()) placeholder.emplace();

        m_properties->addHeapSizeOptions();
        addLaunchOptions(ownThread);
        jni::JNIEnv* env = createJavaVM();
        if (m_runsJar) applyJarManifest(env);

        std::string jniName = toModifiedUtf8(m_mainClassForJni);
        jni::jclass clazz = env->functions->FindClass(env, jniName.c_str());
        if (exceptionPending(env))
            describeAndThrow(env, L"Error occurred while attempting to find Java class " + m_mainClassForJni);
        if (!clazz) throw LauncherError(L"Cannot find main Java class " + m_mainClassForJni);

        const MainMethod mainMethod = MainMethod::find(env, clazz, m_mainClassForJni);
        jni::jobjectArray arguments = newArgumentArray(env);

        if (m_properties->isTrapConsoleCtrl() && !m_consoleHandler.emplace(&JVMLauncher::consoleCtrlHandler).installed())
            throw LauncherError(L"Unable to catch console ctrl events.");
        if (placeholder) placeholder->destroy();
        if (m_hooks.beforeMain) m_hooks.beforeMain();

        mainMethod.call(env, clazz, arguments);
        if (exceptionPending(env)) {
            // As under `java`: the thread's uncaught-exception handler (the
            // program's own, or the default one that prints the trace) gets
            // the exception when the thread leaves the JVM.
            jni::JavaVM* vm = m_javaVM.load();
            vm->functions->DetachCurrentThread(vm);
            ended(1);
            // "occured": the message as users and their scripts know it.
            throw LauncherError(L"Error occured while calling main method in Java class " + m_mainClassForJni);
        }

        // Returns when the program's last non-daemon thread has ended; console
        // events still reach the program meanwhile.
        jni::JavaVM* vm = m_javaVM.load();
        vm->functions->DestroyJavaVM(vm);
        m_startupCache.jvmEnded();
        {
            // A thread that asked the program to end at this moment (a stop
            // request, a console event) is done with the JVM before its code
            // goes; later ones find no JVM.
            platform::MutexLock hold(m_otherThreadCalls);
            m_javaVM = nullptr;
        }
        m_jvmLibrary.reset();
        m_consoleHandler.reset();
        ended(0);
        return 0;
    });
}

void JVMLauncher::addLaunchOptions(bool ownThread) {
    // What `java` tells the JVM about the program, for the tools that show it
    // (jps, jcmd, crash logs): the main class, or the jar it runs, and the
    // arguments. A value the file sets itself stays.
    std::vector<std::wstring>& options = m_properties->getJavaSystemProperties();
    if (!hasOption(options, L"-Dsun.java.command=")) {
        std::wstring command = L"-Dsun.java.command=" + (m_runsJar ? m_mainJar->path() : m_properties->getMainClass());
        for (const std::wstring& argument : m_properties->getCommandLineArguments()) command += L" " + argument;
        options.push_back(std::move(command));
    }
    // Only a launcher that runs the JVM on a thread of its own says so: the
    // JVM handles the process's first thread's stack differently.
    if (ownThread && !hasOption(options, L"-Dsun.java.launcher="))
        options.push_back(L"-Dsun.java.launcher=SUN_STANDARD");
}

jni::JNIEnv* JVMLauncher::createJavaVM() {
    completeJvmOptions(*m_properties);
    prepareStartupCache();
    std::vector<jni::JavaVMOption> hooks;
    if (m_hooks.onEnd || m_startupCache.waitsForEnd()) {
        // Typed first: a hook without the JVM's calling convention does not compile.
        const jni::ExitHook onExit = &JVMLauncher::exitHook;
        const jni::AbortHook onAbort = &JVMLauncher::abortHook;
        hooks.push_back({const_cast<char*>("exit"), reinterpret_cast<void*>(onExit)});
        hooks.push_back({const_cast<char*>("abort"), reinterpret_cast<void*>(onAbort)});
    }
    if (m_startupCache.filtersJvmOutput())
        hooks.push_back({const_cast<char*>("vfprintf"), reinterpret_cast<void*>(&jvmOutputHook)});
    jni::JavaVMInitArgs args{};
    fillJvmInitArgs(m_startupCache.leadingOptions(), m_properties->getJavaSystemProperties(), args, m_options, hooks);
    jni::JavaVM* vm = nullptr;
    jni::JNIEnv* env = nullptr;
    if (m_createJavaVM(&vm, reinterpret_cast<void**>(&env), &args) < 0 || !vm || !env)
        throw LauncherError(L"Cannot create Java VM.");
    m_startupCache.jvmCreated();
    if (exceptionPending(env)) describeAndThrow(env, L"Error occurred while creating Java VM.");
    m_javaVM = vm;
    return env;
}

void JVMLauncher::prepareStartupCache() {
    // The manifest's agent starts only when the jar runs as `java -jar` runs it.
    const bool agent = m_runsJar && !m_mainJar->launcherAgentClass().empty();
    m_startupCache.prepare(*m_properties, *m_properties->getFoundJvm(), agent);
    const std::wstring& file = m_properties->getDebugFile();
    if (!file.empty() && !m_startupCache.description().empty())
        writeDebugLine(file, L"Startup cache: " + m_startupCache.description());
}

void JVMLauncher::applyJarManifest(jni::JNIEnv* env) {
    // What `java -jar` does with the manifest once the JVM runs, done by the
    // JVM's own code where it has it (JVMs of Java 9 and later; older ones
    // know none of this and ignore it, as `java -jar` on them does).
    const std::wstring& jar = m_mainJar->path();
    if (!m_mainJar->launcherAgentClass().empty()) {
        const StaticMethod loadAgent =
            optionalStaticMethod(env, "sun/instrument/InstrumentationImpl", "loadAgent", "(Ljava/lang/String;)V");
        if (loadAgent.id) {
            env->functions->CallStaticVoidMethod(env, loadAgent.clazz, loadAgent.id, javaString(env, jar));
            if (exceptionPending(env)) describeAndThrow(env, L"Error occurred while loading the Java agent of the jar " + jar);
        }
    }
    const std::pair<const std::wstring*, jni::jboolean> lists[] = {{&m_mainJar->addExports(), 0},
                                                                   {&m_mainJar->addOpens(), 1}};
    std::optional<StaticMethod> addExportsOrOpens;  // looked up once, when a list needs it
    for (const auto& [value, open] : lists) {
        if (value->empty()) continue;
        if (!addExportsOrOpens)
            addExportsOrOpens = optionalStaticMethod(env, "sun/launcher/LauncherHelper", "addExportsOrOpens",
                                                     "(Ljava/lang/String;Z)V");
        if (!addExportsOrOpens->id) break;
        env->functions->CallStaticVoidMethod(env, addExportsOrOpens->clazz, addExportsOrOpens->id,
                                             javaString(env, *value), open);
        if (exceptionPending(env))
            describeAndThrow(env, L"Error occurred while opening or exporting packages for the jar " + jar);
    }
    if (m_mainJar->hasEnableNativeAccess()) {
        if (m_mainJar->enableNativeAccess() != L"ALL-UNNAMED")
            throw LauncherError(L"Enable-Native-Access in the manifest allows only ALL-UNNAMED, not " +
                                m_mainJar->enableNativeAccess());
        const StaticMethod enable =
            optionalStaticMethod(env, "jdk/internal/module/Modules", "addEnableNativeAccessToAllUnnamed", "()V");
        if (enable.id) env->functions->CallStaticVoidMethod(env, enable.clazz, enable.id);
        if (exceptionPending(env)) describeAndThrow(env, L"Error occurred while enabling native access for the jar " + jar);
    }
}

jni::jobjectArray JVMLauncher::newArgumentArray(jni::JNIEnv* env) {
    jni::jobjectArray array = javaStringArray(env, m_properties->getCommandLineArguments());
    if (!array) throw LauncherError(L"Error creating new object array to hold command line arguments.");
    if (exceptionPending(env))
        describeAndThrow(env, L"Error occurred while setting command line arguments for the Java class " + m_mainClassForJni);
    return array;
}

void JVMLauncher::ended(int code) {
    if (!m_ended.exchange(true) && m_hooks.onEnd) m_hooks.onEnd(code);
}

void TOVIK_JNICALL JVMLauncher::exitHook(jni::jint code) {
    if (JVMLauncher* launcher = s_instance.load()) {
        // The JVM wrote what it writes at its end before it calls this hook.
        launcher->m_startupCache.jvmEnded();
        launcher->ended(code);
    }
}

void TOVIK_JNICALL JVMLauncher::abortHook() {
    if (JVMLauncher* launcher = s_instance.load()) launcher->ended(kAbortExitCode);
}

bool JVMLauncher::consoleCtrlHandler(platform::ConsoleEvent event) {
    switch (event) {
        case platform::ConsoleEvent::Interrupt:
        case platform::ConsoleEvent::Break:
        case platform::ConsoleEvent::Close:
        case platform::ConsoleEvent::Shutdown:
            askToEnd(false);
            return true;
        case platform::ConsoleEvent::Logoff:  // a service outlives it; nothing to do
            return true;
        case platform::ConsoleEvent::Other:
            break;
    }
    return false;
}

bool JVMLauncher::callAttached(const std::function<void(jni::JNIEnv*)>& work) {
    platform::MutexLock hold(m_otherThreadCalls);
    AttachedThread attached(m_javaVM.load());
    if (!attached.env()) return false;
    work(attached.env());
    return true;
}

bool JVMLauncher::callInitiateExit() {
    bool called = false;
    callAttached([&](jni::JNIEnv* env) {
        const std::string jniName = toModifiedUtf8(m_mainClassForJni);
        jni::jclass clazz = env->functions->FindClass(env, jniName.c_str());
        jni::jmethodID method = clazz ? env->functions->GetStaticMethodID(env, clazz, "initiateExit", "(I)V") : nullptr;
        if (method) {
            env->functions->CallStaticVoidMethod(env, clazz, method, static_cast<jni::jint>(0));
            called = true;
        } else if (exceptionPending(env)) {
            env->functions->ExceptionDescribe(env);
        }
    });
    return called;
}

bool JVMLauncher::callSystemExit(int code) {
    bool called = false;
    callAttached([&](jni::JNIEnv* env) {
        const StaticMethod exit = optionalStaticMethod(env, "java/lang/System", "exit", "(I)V");
        if (!exit.id) return;
        env->functions->CallStaticVoidMethod(env, exit.clazz, exit.id, static_cast<jni::jint>(code));
        called = true;
    });
    return called;
}

}  // namespace tovik
