#include "launch/JVMLauncher.h"

#include <optional>

#include "config/Properties.h"
#include "jvm/JVMCandidate.h"
#include "launch/DebugLog.h"
#include "launch/JavaRuntimeFiles.h"
#include "launch/JvmInitArgs.h"
#include "platform/platform.h"
#include "base/Guard.h"
#include "base/LauncherError.h"

namespace tovik {
namespace {

using SplashInitFunction = int (*)();
using SplashLoadFileFunction = int (*)(const char* fileName);
using SplashSetFileJarNameFunction = void (*)(const char* fileName, const char* jarName);

const char* const kMainSignature = "([Ljava/lang/String;)V";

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

}  // namespace

std::atomic<JVMLauncher*> JVMLauncher::s_instance{nullptr};

JVMLauncher::JVMLauncher(Properties* properties, std::vector<std::wstring> choiceLog)
    : m_properties(properties), m_choiceLog(std::move(choiceLog)), m_mainClassForJni(properties->getMainClassForJni()) {
    s_instance = this;
}

JVMLauncher::~JVMLauncher() {
    m_consoleHandler.reset();
    JVMLauncher* self = this;
    s_instance.compare_exchange_strong(self, nullptr);
}

void JVMLauncher::launch() {
    guarded(L"Error while launching program with JVM.", Messages::Shown, [&] {
        changeWorkingDirectory();

        JVMCandidate* jvm = m_properties->getFoundJvm();
        if (!jvm) throw LauncherError(L"No JVM was chosen.");
        writeDebugLog(*jvm);

        // Holds the launcher's place while the JVM loads, when the heap is
        // capped by the free address space.
        std::optional<platform::PlaceholderWindow> placeholder;
        if (m_properties->isMemoryCheckLimits()) placeholder.emplace();

        loadJavaHomeLibraries(*jvm);
        const jni::CreateJavaVMFunction createFunction = loadJvmLibrary(jvm->getJvmPath());

        m_properties->addHeapSizeOptions();
        jni::JNIEnv* env = createJavaVM(createFunction);

        const std::wstring& mainClass = m_mainClassForJni;
        std::string narrowClass;
        const bool converted = platform::toNarrow(mainClass, narrowClass);
        jni::jclass clazz = converted ? env->functions->FindClass(env, narrowClass.c_str()) : nullptr;
        if (exceptionPending(env))
            describeAndThrow(env, L"Error occurred while attempting to find Java class " + mainClass);
        if (!clazz) throw LauncherError(L"Cannot find main Java class " + mainClass);

        jni::jmethodID mainMethod = env->functions->GetStaticMethodID(env, clazz, "main", kMainSignature);
        if (exceptionPending(env))
            describeAndThrow(env, L"Error occurred while getting main method in Java class " + mainClass);
        if (!mainMethod) throw LauncherError(L"Cannot find main method in Java class.");

        jni::jobjectArray arguments = newArgumentArray(env, mainClass);

        if (m_properties->isTrapConsoleCtrl() && !m_consoleHandler.emplace(&JVMLauncher::consoleCtrlHandler).installed())
            throw LauncherError(L"Unable to catch console ctrl events.");
        if (placeholder) placeholder->destroy();

        env->functions->CallStaticVoidMethod(env, clazz, mainMethod, arguments);
        // "occured": the message as users and their scripts know it.
        if (exceptionPending(env))
            describeAndThrow(env, L"Error occured while calling main method in Java class " + mainClass);

        // Returns when the program's last non-daemon thread has ended.
        m_javaVM->functions->DestroyJavaVM(m_javaVM);
        m_jvmLibrary.reset();
        m_consoleHandler.reset();
    });
}

void JVMLauncher::changeWorkingDirectory() {
    const std::wstring& dir = m_properties->getWorkingDir();
    if (!dir.empty() && !platform::changeDirectory(dir)) throw LauncherError(L"Could not change directory to " + dir);
}

void JVMLauncher::writeDebugLog(const JVMCandidate& jvm) {
    const std::wstring& file = m_properties->getDebugFile();
    if (file.empty()) return;
    writeDebugLine(file, L"The chosen JVM: " + jvm.toString());
    writeDebugLine(file, L"The properties chosen: " + m_properties->toString());
    // How the choice was made: what was found, what was left out and why.
    for (const std::wstring& line : m_choiceLog) writeDebugLine(file, L"JVM choice: " + line);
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

    const std::wstring& splashFile = m_properties->getSplashFile();
    if (splashFile.empty()) return;
    std::unique_ptr<platform::Library> splash = platform::Library::load(javaHome + layout.splashLibrary, ignored);
    if (!splash) return;
    auto init = reinterpret_cast<SplashInitFunction>(splash->symbol("SplashInit"));
    auto loadFile = reinterpret_cast<SplashLoadFileFunction>(splash->symbol("SplashLoadFile"));
    auto setFileJarName = reinterpret_cast<SplashSetFileJarNameFunction>(splash->symbol("SplashSetFileJarName"));
    splash->release();  // the splash screen stays until Java closes it
    if (init) init();
    std::string narrowFile;
    if (!platform::toNarrow(splashFile, narrowFile)) return;
    if (loadFile) loadFile(narrowFile.c_str());
    if (setFileJarName) setFileJarName(narrowFile.c_str(), nullptr);
}

jni::CreateJavaVMFunction JVMLauncher::loadJvmLibrary(const std::wstring& jvmPath) {
    std::wstring reason;
    m_jvmLibrary = platform::Library::load(jvmPath, reason);
    if (!m_jvmLibrary) {
        std::wstring message = L"Cannot load the JVM library " + jvmPath + L": " + reason;
        const std::wstring machine = platform::libraryMachine(jvmPath);
        const std::wstring own = platform::ownMachine();
        if (!machine.empty() && machine != own)
            message += L". It is a " + bitsOf(machine) + L" library (" + machine + L") and this launcher is a " +
                       bitsOf(own) + L" program (" + own + L").";
        throw LauncherError(message);
    }
    auto create = reinterpret_cast<jni::CreateJavaVMFunction>(m_jvmLibrary->symbol("JNI_CreateJavaVM"));
    if (!create) throw LauncherError(L"The JVM library " + jvmPath + L" has no entry point JNI_CreateJavaVM.");
    return create;
}

jni::JNIEnv* JVMLauncher::createJavaVM(jni::CreateJavaVMFunction createFunction) {
    jni::JavaVMInitArgs args{};
    buildJvmInitArgs(*m_properties, args, m_options);
    jni::JavaVM* vm = nullptr;
    jni::JNIEnv* env = nullptr;
    if (createFunction(&vm, reinterpret_cast<void**>(&env), &args) < 0 || !vm || !env)
        throw LauncherError(L"Cannot create Java VM.");
    if (exceptionPending(env)) describeAndThrow(env, L"Error occurred while creating Java VM.");
    m_javaVM = vm;
    return env;
}

jni::jobjectArray JVMLauncher::newArgumentArray(jni::JNIEnv* env, const std::wstring& mainClass) {
    const std::vector<std::wstring> arguments = m_properties->getCommandLineArguments();
    jni::jstring empty = env->functions->NewStringUTF(env, "");
    jni::jclass stringClass = env->functions->FindClass(env, "java/lang/String");
    jni::jobjectArray array =
        stringClass ? env->functions->NewObjectArray(env, static_cast<jni::jsize>(arguments.size()), stringClass, empty)
                    : nullptr;
    if (!array) throw LauncherError(L"Error creating new object array to hold command line arguments.");
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        // UTF-16 throughout: every character reaches Java unchanged.
        const std::u16string text = platform::toUtf16(arguments[i]);
        jni::jstring value = env->functions->NewString(env, text.data(), static_cast<jni::jsize>(text.size()));
        env->functions->SetObjectArrayElement(env, array, static_cast<jni::jsize>(i), value);
    }
    if (exceptionPending(env))
        describeAndThrow(env, L"Error occurred while setting command line arguments for the Java class " + mainClass);
    return array;
}

bool JVMLauncher::consoleCtrlHandler(platform::ConsoleEvent event) {
    switch (event) {
        case platform::ConsoleEvent::Interrupt:
        case platform::ConsoleEvent::Break:
        case platform::ConsoleEvent::Close:
        case platform::ConsoleEvent::Shutdown:
            if (JVMLauncher* launcher = s_instance) launcher->callInitiateExit();
            return true;
        case platform::ConsoleEvent::Logoff:  // a service outlives it; nothing to do
            return true;
        case platform::ConsoleEvent::Other:
            break;
    }
    return false;
}

void JVMLauncher::callInitiateExit() {
    jni::JavaVM* vm = m_javaVM;
    if (!vm) return;
    jni::JNIEnv* env = nullptr;
    if (vm->functions->AttachCurrentThread(vm, reinterpret_cast<void**>(&env), nullptr) < 0 || !env) return;
    std::string narrowClass;
    jni::jclass clazz = platform::toNarrow(m_mainClassForJni, narrowClass)
                            ? env->functions->FindClass(env, narrowClass.c_str())
                            : nullptr;
    jni::jmethodID method = clazz ? env->functions->GetStaticMethodID(env, clazz, "initiateExit", "(I)V") : nullptr;
    if (method) {
        env->functions->CallStaticVoidMethod(env, clazz, method, static_cast<jni::jint>(0));
    } else if (exceptionPending(env)) {
        env->functions->ExceptionDescribe(env);
    }
    vm->functions->DetachCurrentThread(vm);
}

}  // namespace tovik
