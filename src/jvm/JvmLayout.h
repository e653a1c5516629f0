// Where a Java installation keeps its JVM library. On Windows a runtime home
// holds bin\client\jvm.dll and bin\server\jvm.dll, a development kit the same
// under jre\bin. On Linux the library is lib/<type>/libjvm.so (Java 9 and
// later), lib/amd64/<type>/libjvm.so (a Java 8 runtime) or
// jre/lib/amd64/<type>/libjvm.so (a Java 8 kit).
#pragma once

#include <string>
#include <vector>

namespace tovik::jvmlayout {

struct HomeLayout {
    const wchar_t* libraryFolder;  // from the home to the folder that holds the type folders
    const wchar_t* homeSuffix;     // what the Java home of such a JVM adds to the given home
};

#ifdef _WIN32
inline constexpr const wchar_t* kJvmLibraryName = L"jvm.dll";
inline const std::vector<HomeLayout>& homeLayouts() {
    static const std::vector<HomeLayout> layouts = {{L"\\bin\\", L""}, {L"\\jre\\bin\\", L"\\jre"}};
    return layouts;
}
inline constexpr const wchar_t* kRuntimeFolder = L"\\bin\\";
inline constexpr const wchar_t* kKitFolder = L"\\jre\\bin\\";
#else
inline constexpr const wchar_t* kJvmLibraryName = L"libjvm.so";
inline const std::vector<HomeLayout>& homeLayouts() {
    static const std::vector<HomeLayout> layouts = {
        {L"/lib/", L""}, {L"/lib/amd64/", L""}, {L"/jre/lib/amd64/", L"/jre"}};
    return layouts;
}
inline constexpr const wchar_t* kRuntimeFolder = L"/lib/";
inline constexpr const wchar_t* kKitFolder = L"/jre/lib/amd64/";
#endif

// For installations of any age: the folders that may hold the type folders, in
// the order they are tried. A kit's jre folder comes first (Java 8 and
// earlier), then the home's own folder (Java 9 and later).
inline std::vector<std::wstring> libraryFolderChoices(const std::wstring& home, bool kit) {
#ifdef _WIN32
    if (kit) return {home + L"\\jre\\bin\\", home + L"\\bin\\"};
    return {home + L"\\bin\\"};
#else
    if (kit) return {home + L"/jre/lib/amd64/", home + L"/lib/"};
    return {home + L"/lib/", home + L"/lib/amd64/"};
#endif
}

inline std::wstring runtimeLibraryFolder(const std::wstring& home) { return home + kRuntimeFolder; }
inline std::wstring kitLibraryFolder(const std::wstring& home) { return home + kKitFolder; }
inline std::wstring jvmLibraryIn(const std::wstring& folder, const std::wstring& type) {
#ifdef _WIN32
    return folder + type + L"\\" + kJvmLibraryName;
#else
    return folder + type + L"/" + kJvmLibraryName;
#endif
}

}  // namespace tovik::jvmlayout
