// Turns the launch record's JVM options into the init arguments of
// JNI_CreateJavaVM, with the found jars and library folders merged in.
#pragma once

#include "launch/JniTypes.h"

namespace tovik {

class Properties;

// Fills `args` (JNI 1.2, unknown options refused). The record's option list is
// changed in place: class path and library path options are extended with the
// found jars and folders, or added at the end when the file set none. The
// option texts live until the process ends.
void buildJvmInitArgs(Properties& properties, jni::JavaVMInitArgs& args);

}  // namespace tovik
