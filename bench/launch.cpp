// The launcher's own work before JNI_CreateJavaVM for an application: the
// start-up facts, reading the ".lap" file, choosing the JVM, scanning the jar
// and library folders, heap sizing and the JVM option array. Runs it many
// times in this process and prints the median and the fastest run.
//
//   bench_launch APP_EXECUTABLE [RUNS]
//
// APP_EXECUTABLE is the launcher as an application ships it, beside its
// ".lap" file (scripts/run-example leaves one in build/example/demo; its file
// reads DEMO_JAVA_HOME). Goal: under 2 ms.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "config/Properties.h"
#include "jni/JvmInitArgs.h"
#include "jvm/JVMCandidate.h"
#include "jvm/JVMSelector.h"
#include "launch/JvmOptions.h"
#include "platform/Process.h"

namespace {

double onePreparation(const std::wstring& exe, const std::wstring& callerDir) {
    const auto start = std::chrono::steady_clock::now();
    tovik::Properties properties;
    properties.setFullPathAndNameOfExe(exe);
    properties.setCallerDir(callerDir);
    tovik::platform::changeDirectory(properties.getSelfHomePath());
    properties.setCommandLineArgumentCount(2);
    properties.setCommandLineArgument(L"first", 0);
    properties.setCommandLineArgument(L"second", 1);
    tovik::JVMCandidate chosen;
    properties.load([&chosen](tovik::Properties& record) {
        chosen = tovik::JVMSelector(record.selectionCriteria()).getMostAppropriateJvm();
        return &chosen;
    });
    properties.getMainClassForJni();
    properties.addHeapSizeOptions();
    tovik::jni::JavaVMInitArgs args{};
    tovik::JvmOptionStorage storage;
    tovik::completeJvmOptions(properties);
    tovik::fillJvmInitArgs({}, properties.getJavaSystemProperties(), args, storage);
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(end - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s APP_EXECUTABLE [RUNS]\n", argv[0]);
        return 2;
    }
    const std::wstring exe = std::filesystem::absolute(argv[1]).wstring();
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;
    const std::wstring callerDir = tovik::platform::currentDirectory();

    onePreparation(exe, callerDir);  // warm the file system caches
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) times.push_back(onePreparation(exe, callerDir));
    std::sort(times.begin(), times.end());
    std::printf("launcher work before JNI_CreateJavaVM (%d runs): median %.3f ms, fastest %.3f ms, slowest %.3f ms "
                "(goal: under 2 ms)\n",
                runs, times[times.size() / 2], times.front(), times.back());
    return 0;
}
