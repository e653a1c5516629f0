// The files of a Java installation that the launcher loads besides the JVM
// library. Their places are platform::javaInstallationLayout()'s.
#pragma once

#include <string>

namespace tovik::javaruntime {

// The Java home that a JVM library lies in when it stands in the usual place,
// <home>\bin\<type>\jvm.dll (<home>/lib/<type>/libjvm.so on Linux); empty
// otherwise. A JVM configured by its library path has no Java home of its own,
// yet needs its installation's companion folder to load.
std::wstring homeOfJvmLibrary(const std::wstring& jvmPath);

}  // namespace tovik::javaruntime
