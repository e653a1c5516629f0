#include "launch/MainMethod.h"

#include "base/LauncherError.h"

namespace tovik {
namespace {

constexpr jni::jint kPrivate = 0x0002;
constexpr jni::jint kAbstract = 0x0400;

const char* const kWithArguments = "([Ljava/lang/String;)V";
const char* const kWithoutArguments = "()V";

// After a lookup: a NoSuchMethodError only means "try the next kind" and is
// cleared. Anything else (a static initializer that threw) is described by
// the JVM and reported.
void clearMissingMethod(jni::JNIEnv* env, const std::wstring& className) {
    jni::jthrowable pending = env->functions->ExceptionOccurred(env);
    if (!pending) return;
    env->functions->ExceptionClear(env);
    jni::jclass noSuchMethod = env->functions->FindClass(env, "java/lang/NoSuchMethodError");
    const bool harmless = noSuchMethod && env->functions->IsInstanceOf(env, pending, noSuchMethod);
    if (!harmless) {
        env->functions->Throw(env, pending);
        env->functions->ExceptionDescribe(env);
        throw LauncherError(L"Error occurred while getting main method in Java class " + className);
    }
    env->functions->DeleteLocalRef(env, pending);
}

// The modifiers of a class or of a method or constructor seen through
// reflection; 0 when reflection gives none.
jni::jint modifiersOf(jni::JNIEnv* env, jni::jobject reflected, const char* type) {
    if (!reflected) {
        env->functions->ExceptionClear(env);
        return 0;
    }
    jni::jclass kind = env->functions->FindClass(env, type);
    jni::jmethodID getModifiers = kind ? env->functions->GetMethodID(env, kind, "getModifiers", "()I") : nullptr;
    const jni::jint modifiers = getModifiers ? env->functions->CallIntMethod(env, reflected, getModifiers) : 0;
    env->functions->ExceptionClear(env);
    return modifiers;
}

bool isPrivate(jni::JNIEnv* env, jni::jclass clazz, jni::jmethodID method, bool isStatic) {
    return (methodModifiers(env, clazz, method, isStatic) & kPrivate) != 0;
}

}  // namespace

jni::jint methodModifiers(jni::JNIEnv* env, jni::jclass clazz, jni::jmethodID method, bool isStatic) {
    jni::jobject reflected = env->functions->ToReflectedMethod(env, clazz, method, isStatic ? 1 : 0);
    const jni::jint modifiers = modifiersOf(env, reflected, "java/lang/reflect/Member");
    if (reflected) env->functions->DeleteLocalRef(env, reflected);
    return modifiers;
}

MainMethod MainMethod::find(jni::JNIEnv* env, jni::jclass mainClass, const std::wstring& className) {
    for (const bool withArguments : {true, false}) {
        const char* signature = withArguments ? kWithArguments : kWithoutArguments;
        MainMethod found;
        found.m_takesArguments = withArguments;
        found.m_method = env->functions->GetStaticMethodID(env, mainClass, "main", signature);
        clearMissingMethod(env, className);
        if (found.m_method && !isPrivate(env, mainClass, found.m_method, true)) return found;

        found.m_static = false;
        found.m_method = env->functions->GetMethodID(env, mainClass, "main", signature);
        clearMissingMethod(env, className);
        if (!found.m_method || isPrivate(env, mainClass, found.m_method, false)) continue;

        // An instance main: the object is made with the constructor without
        // arguments, which an abstract class cannot use.
        if (modifiersOf(env, mainClass, "java/lang/Class") & kAbstract)
            throw LauncherError(L"Cannot run the instance main method of the abstract Java class " + className);
        found.m_constructor = env->functions->GetMethodID(env, mainClass, "<init>", "()V");
        clearMissingMethod(env, className);
        if (!found.m_constructor || isPrivate(env, mainClass, found.m_constructor, false))
            throw LauncherError(
                L"The instance main method needs a non-private constructor without arguments in Java class " +
                className);
        return found;
    }
    throw LauncherError(L"Cannot find main method in Java class.");
}

void MainMethod::call(jni::JNIEnv* env, jni::jclass mainClass, jni::jobjectArray arguments) const {
    if (m_static) {
        if (m_takesArguments) env->functions->CallStaticVoidMethod(env, mainClass, m_method, arguments);
        else env->functions->CallStaticVoidMethod(env, mainClass, m_method);
        return;
    }
    jni::jobject instance = env->functions->NewObject(env, mainClass, m_constructor);
    if (!instance || env->functions->ExceptionOccurred(env)) return;
    if (m_takesArguments) env->functions->CallVoidMethod(env, instance, m_method, arguments);
    else env->functions->CallVoidMethod(env, instance, m_method);
}

}  // namespace tovik
