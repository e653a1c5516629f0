// The main method of the main class, found by the rules of today's `java`
// (JDK 25), whichever JVM runs: main(String[]) before main(); static or an
// instance method; public, protected or package-private, never private; an
// instance main needs a non-private constructor without arguments, and its
// class must not be abstract.
#pragma once

#include <string>

#include "jni/JniTypes.h"

namespace tovik {

// The modifiers of a method (java.lang.reflect.Modifier's bits) as
// reflection gives them; 0 when it gives none.
jni::jint methodModifiers(jni::JNIEnv* env, jni::jclass clazz, jni::jmethodID method, bool isStatic);

class MainMethod {
public:
    // Finds the main method of `mainClass` (named `className` in messages).
    // Reports through LauncherError: "Cannot find main method in Java class."
    // when there is none, "Error occurred while getting main method in Java
    // class " and the name when the lookup raised anything but "no such
    // method" (a static initializer that failed), described by the JVM.
    static MainMethod find(jni::JNIEnv* env, jni::jclass mainClass, const std::wstring& className);

    // Calls it with `arguments` (a String array, left out for main()). An
    // instance main runs on a new object made with the class's constructor
    // without arguments. Returns with the exception of main, or of the
    // constructor, left pending.
    void call(jni::JNIEnv* env, jni::jclass mainClass, jni::jobjectArray arguments) const;

private:
    jni::jmethodID m_method = nullptr;
    jni::jmethodID m_constructor = nullptr;
    bool m_static = true;
    bool m_takesArguments = true;
};

}  // namespace tovik
