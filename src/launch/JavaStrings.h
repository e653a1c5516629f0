// Java strings and string arrays made from wide text, UTF-16 throughout, so
// that every character reaches Java unchanged.
#pragma once

#include <string>
#include <vector>

#include "jni/JniTypes.h"

namespace tovik {

jni::jstring javaString(jni::JNIEnv* env, const std::wstring& text);
// A String[] of the texts; null when the JVM could not make it (an exception
// may be pending then).
jni::jobjectArray javaStringArray(jni::JNIEnv* env, const std::vector<std::wstring>& texts);

}  // namespace tovik
