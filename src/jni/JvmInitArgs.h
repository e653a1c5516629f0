// Turns JVM option texts into the init arguments of JNI_CreateJavaVM, whose
// texts live as long as the JVM may read them.
#pragma once

#include <string>
#include <vector>

#include "jni/JniTypes.h"

namespace tovik {

// The option array and its narrow texts, which the JVM may read for as long as
// it runs: the launch keeps them until the JVM is gone.
class JvmOptionStorage {
public:
    std::vector<std::string> texts;
    std::vector<jni::JavaVMOption> options;
};

// Fills `args` (JNI 1.2, unknown options refused), whose option texts live in
// `storage`: the `leading` options (the launcher's own, which must come
// before the configured ones), then `options`, then `hooks` (options such as
// "exit" whose extraInfo is a function).
void fillJvmInitArgs(const std::vector<std::wstring>& leading, const std::vector<std::wstring>& options,
                     jni::JavaVMInitArgs& args, JvmOptionStorage& storage,
                     const std::vector<jni::JavaVMOption>& hooks = {});

// The same without a report, for a process that shows nothing: false, with
// the option in `unconvertible`, when an option cannot be given as text.
bool makeJvmInitArgs(const std::vector<std::wstring>& leading, const std::vector<std::wstring>& options,
                     jni::JavaVMInitArgs& args, JvmOptionStorage& storage, const std::vector<jni::JavaVMOption>& hooks,
                     std::wstring& unconvertible);

}  // namespace tovik
