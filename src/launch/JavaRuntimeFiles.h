// The files of a Java installation that the launcher loads besides the JVM
// library, relative to the Java home.
#pragma once

#include <string>
#include <vector>

namespace tovik::javaruntime {

#ifdef _WIN32
// The folder whose libraries (the C run-time of the JVM among them) the JVM
// library needs.
inline constexpr const wchar_t* kBinFolder = L"\\bin";
// Older runtimes ship their C run-time in bin; the first one that loads stays.
inline const std::vector<const wchar_t*>& runtimeLibraries() {
    static const std::vector<const wchar_t*> names = {L"\\bin\\msvcr71.dll", L"\\bin\\msvcr100.dll"};
    return names;
}
inline constexpr const wchar_t* kSplashLibrary = L"\\bin\\splashscreen.dll";
#else
inline constexpr const wchar_t* kBinFolder = L"/lib";
// libjvm.so finds the C run-time of the system by itself.
inline const std::vector<const wchar_t*>& runtimeLibraries() {
    static const std::vector<const wchar_t*> names;
    return names;
}
inline constexpr const wchar_t* kSplashLibrary = L"/lib/libsplashscreen.so";
#endif

// The Java home that a JVM library lies in when it stands in the usual place,
// <home>\bin\<type>\jvm.dll (<home>/lib/<type>/libjvm.so on Linux); empty
// otherwise. A JVM configured by its library path has no Java home of its own,
// yet needs its installation's bin folder to load.
std::wstring homeOfJvmLibrary(const std::wstring& jvmPath);

}  // namespace tovik::javaruntime
