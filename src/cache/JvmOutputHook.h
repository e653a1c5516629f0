// The JVM's "vfprintf" hook while an AOT cache is recorded: the JVM's output
// passes on unchanged but for the AOT status lines that -Xlog cannot silence.
#pragma once

#include <cstdarg>

#include "jni/JniTypes.h"

namespace tovik {

// The hook: formats the JVM's piece of output and passes on what the filter lets through.
jni::jint TOVIK_JNICALL jvmOutputHook(void* stream, const char* format, va_list args);

// Passes on what the filter holds back (lines begun but not ended), at the JVM's end.
void flushJvmOutput();

}  // namespace tovik
