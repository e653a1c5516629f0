// Runs the configured Java program inside the launcher's own process: loads
// the chosen JVM library, creates the JVM, calls the main class's static main
// with the program arguments and destroys the JVM when main returns.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "launch/JniTypes.h"

namespace tovik {

class Properties;
class JVMCandidate;
namespace platform {
class Library;
}

class JVMLauncher {
public:
    explicit JVMLauncher(Properties* properties);
    virtual ~JVMLauncher();
    JVMLauncher(const JVMLauncher&) = delete;
    JVMLauncher& operator=(const JVMLauncher&) = delete;

    // Every failure is reported (message, exit code 1); returns only after
    // main returned and the JVM was destroyed.
    void launch();

    // The console control handler: event code in, handled or not out. Ctrl+C,
    // Ctrl+Break, close and shutdown call the main class's initiateExit(0).
    static int consoleCtrlHandler(unsigned long eventCode);
    // Calls the main class's static initiateExit(int) with 0 on the calling
    // thread, attached to the JVM for the call.
    void callInitiateExit();

    static JVMLauncher* s_instance;

private:
    void changeWorkingDirectory();
    void writeDebugLog(const JVMCandidate& jvm);
    // The C run-time preload and the splash screen, from the JVM's installation.
    void loadJavaHomeLibraries(const JVMCandidate& jvm);
    jni::CreateJavaVMFunction loadJvmLibrary(const std::wstring& jvmPath);
    jni::JNIEnv* createJavaVM(jni::CreateJavaVMFunction createJavaVM);
    jni::jobjectArray newArgumentArray(jni::JNIEnv* env, const std::wstring& mainClass);

    Properties* m_properties;
    jni::JavaVM* m_javaVM = nullptr;
    std::unique_ptr<platform::Library> m_jvmLibrary;
};

}  // namespace tovik
