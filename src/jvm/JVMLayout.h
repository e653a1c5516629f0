// Paths inside a Java installation, from the places that this system's
// installations use (platform::javaInstallationLayout()).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/Files.h"
#include "platform/JavaInstallation.h"

namespace tovik::jvmlayout {

// For installations of any age: the folders that may hold the type folders, in
// the order they are tried.
inline std::vector<std::wstring> libraryFolderChoices(const std::wstring& home, bool kit) {
    const platform::JavaInstallationLayout& layout = platform::javaInstallationLayout();
    std::vector<std::wstring> folders;
    for (const wchar_t* folder : kit ? layout.kitLibraryFolderChoices : layout.runtimeLibraryFolderChoices)
        folders.push_back(home + folder);
    return folders;
}

inline std::wstring runtimeLibraryFolder(const std::wstring& home) {
    return home + platform::javaInstallationLayout().runtimeLibraryFolder;
}
inline std::wstring kitLibraryFolder(const std::wstring& home) {
    return home + platform::javaInstallationLayout().kitLibraryFolder;
}
// The JVM library of one type ("client", "server") in a folder that ends with a
// separator.
inline std::wstring jvmLibraryIn(const std::wstring& folder, std::wstring_view type) {
    std::wstring path = folder;
    path.append(type);
    return path + platform::kDirSeparator + platform::javaInstallationLayout().jvmLibraryName;
}

}  // namespace tovik::jvmlayout
