// The application's method that takes the arguments of later starts of a
// single-instance program (tovik.single.instance.handler=CLASS.METHOD): a
// public static method taking (String[] args, String workingDirectory),
// looked for first, or (String[] args).
#pragma once

#include <string>
#include <vector>

#include "jni/JniTypes.h"

namespace tovik {

class HandOffHandler {
public:
    // `configured` is CLASS.METHOD as the configuration writes it.
    explicit HandOffHandler(std::wstring configured);
    const std::wstring& configured() const { return m_configured; }

    // Calls the method on the thread of `env`. Empty when it was called (an
    // exception it threw is left pending); else why it cannot be called, and
    // no exception is left pending.
    std::wstring call(jni::JNIEnv* env, const std::vector<std::wstring>& arguments,
                      const std::wstring& workingDirectory) const;

private:
    std::wstring m_configured;
    std::wstring m_classText;  // as configured
    std::wstring m_className;  // as JNI names it
    std::wstring m_methodName;
};

}  // namespace tovik
