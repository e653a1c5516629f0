// Runs the configured Java program inside the launcher's own process: loads
// the chosen JVM library, creates the JVM, calls the main class's static main
// with the program arguments and destroys the JVM when main returns.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "launch/JniTypes.h"
#include "launch/JvmInitArgs.h"
#include "platform/platform.h"

namespace tovik {

class Properties;
class JVMCandidate;

// Owns what one launch keeps alive: the JVM library, the option texts the JVM
// was given, the console handler's registration. While it exists, it is the
// launcher that console events reach (s_instance).
class JVMLauncher {
public:
    // `choiceLog` is how the JVM was chosen, for the debug log.
    explicit JVMLauncher(Properties* properties, std::vector<std::wstring> choiceLog = {});
    virtual ~JVMLauncher();
    JVMLauncher(const JVMLauncher&) = delete;
    JVMLauncher& operator=(const JVMLauncher&) = delete;

    // Every failure is reported (message, exit code 1); returns only after
    // main returned and the JVM was destroyed.
    void launch();

    // The console control handler: handled or not. Ctrl+C, Ctrl+Break, close
    // and shutdown call the main class's initiateExit(0).
    static bool consoleCtrlHandler(platform::ConsoleEvent event);
    // Calls the main class's static initiateExit(int) with 0 on the calling
    // thread, attached to the JVM for the call.
    void callInitiateExit();

    // Set while a launcher exists; read by console events on other threads.
    static std::atomic<JVMLauncher*> s_instance;

private:
    void changeWorkingDirectory();
    void writeDebugLog(const JVMCandidate& jvm);
    // The C run-time preload and the splash screen, from the JVM's installation.
    void loadJavaHomeLibraries(const JVMCandidate& jvm);
    jni::CreateJavaVMFunction loadJvmLibrary(const std::wstring& jvmPath);
    jni::JNIEnv* createJavaVM(jni::CreateJavaVMFunction createJavaVM);
    jni::jobjectArray newArgumentArray(jni::JNIEnv* env, const std::wstring& mainClass);

    Properties* m_properties;
    std::vector<std::wstring> m_choiceLog;
    // The main class as JNI names it, made once: console events read it from
    // threads of their own.
    std::wstring m_mainClassForJni;
    jni::JavaVM* m_javaVM = nullptr;
    std::unique_ptr<platform::Library> m_jvmLibrary;
    JvmOptionStorage m_options;
    std::optional<platform::ConsoleHandlerScope> m_consoleHandler;
};

}  // namespace tovik
