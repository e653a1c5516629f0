/*
 * Calls a configured static method that takes over the launch. The constructor splits the
 * "CLASS.METHOD" text at its last dot. call() then finds the class through JNI and invokes the
 * first public static void method of that name taking (String[], String) or (String[]), passing
 * the arguments and, for the first form, the working directory. It returns an empty text on
 * success, and otherwise a phrase saying why the call could not be made.
 */
#include "launch/HandOffHandler.h"

#include <utility>

#include "base/Utf8Text.h"
#include "config/Properties.h"
#include "launch/JavaStrings.h"
#include "launch/MainMethod.h"

namespace tovik {
namespace {

// The JVM's access flag for public members.
constexpr jni::jint kPublic = 0x0001;
const char* const kWithDirectory = "([Ljava/lang/String;Ljava/lang/String;)V";
const char* const kArgumentsOnly = "([Ljava/lang/String;)V";

}  // namespace

HandOffHandler::HandOffHandler(std::wstring configured) : m_configured(std::move(configured)) {
    const std::size_t dot = m_configured.rfind(L'.');
    // No dot, a leading dot or a trailing dot leaves the class name empty, which call() reports as
    // a format error. "app.Main.start" gives class "app.Main" and method "start".
    if (dot == std::wstring::npos || dot == 0 || dot + 1 == m_configured.size()) return;
    m_classText = m_configured.substr(0, dot);
    m_className = jniClassName(m_classText);
    m_methodName = m_configured.substr(dot + 1);
}

std::wstring HandOffHandler::call(jni::JNIEnv* env, const std::vector<std::wstring>& arguments,
                                  const std::wstring& workingDirectory) const {
    if (m_className.empty()) return L"it is not written as CLASS.METHOD";
    const std::string className = toModifiedUtf8(m_className);
    jni::jclass clazz = env->functions->FindClass(env, className.c_str());
    if (jni::jthrowable pending = env->functions->ExceptionOccurred(env)) {
        // A class that is not there is said in the report's own words; why
        // another failed (a static initializer that threw) is the JVM's to say.
        env->functions->ExceptionClear(env);
        jni::jclass notFound = env->functions->FindClass(env, "java/lang/NoClassDefFoundError");
        const bool missing = notFound && env->functions->IsInstanceOf(env, pending, notFound);
        // Cleared again in case looking up the error class itself raised an exception.
        env->functions->ExceptionClear(env);
        if (missing) return L"the class " + m_classText + L" is not found";
        // The original exception is raised again so that ExceptionDescribe prints its details;
        // ExceptionDescribe also clears it.
        env->functions->Throw(env, pending);
        env->functions->ExceptionDescribe(env);
        return L"the class " + m_classText + L" cannot be loaded";
    }
    // A null class with no pending exception is also reported as not found.
    if (!clazz) return L"the class " + m_classText + L" is not found";

    const std::string methodName = toModifiedUtf8(m_methodName);
    for (const char* signature : {kWithDirectory, kArgumentsOnly}) {
        jni::jmethodID method = env->functions->GetStaticMethodID(env, clazz, methodName.c_str(), signature);
        // A missing method raises NoSuchMethodError, which is cleared here so the second signature
        // can be tried.
        env->functions->ExceptionClear(env);
        if (!method || !(methodModifiers(env, clazz, method, true) & kPublic)) continue;
        jni::jobjectArray array = javaStringArray(env, arguments);
        if (!array || env->functions->ExceptionOccurred(env)) return L"its arguments cannot be made";
        // Comparing pointers works here because `signature` walks the two constants themselves.
        if (signature == kWithDirectory)
            env->functions->CallStaticVoidMethod(env, clazz, method, array, javaString(env, workingDirectory));
        else
            env->functions->CallStaticVoidMethod(env, clazz, method, array);
        // Any exception thrown by the called method is still pending when this returns.
        return std::wstring();
    }
    return m_classText + L" has no public static method " + m_methodName + L"(String[], String) or " + m_methodName +
           L"(String[])";
}

}  // namespace tovik
