// Where a Java installation keeps its files on this system.
#pragma once

#include <string>
#include <vector>

namespace tovik::platform {

// Where a Java installation keeps its files on this system. Texts that are
// added to a Java home begin with a separator.
struct JavaHomeLayout {
    const wchar_t* libraryFolder;  // from the home to the folder that holds the JVM type folders
    const wchar_t* homeSuffix;     // what the Java home of such a JVM adds to the given home
};

struct JavaInstallationLayout {
    // The JVM library's file name in its type folder (client, server).
    const wchar_t* jvmLibraryName;
    // A configured Java home: the places of the type folders, in the order tried.
    std::vector<JavaHomeLayout> configuredHomeLayouts;
    // The type folders' place in a runtime and in a development kit of the
    // original layout (the kit's runtime in its jre folder).
    const wchar_t* runtimeLibraryFolder;
    const wchar_t* kitLibraryFolder;
    // Installations of any age: the places that may hold the type folders, in
    // the order they are tried.
    std::vector<const wchar_t*> runtimeLibraryFolderChoices;
    std::vector<const wchar_t*> kitLibraryFolderChoices;
    // The folder of the libraries that the JVM library loads beside itself
    // (its C run-time on Windows); the launcher lets the system search it.
    const wchar_t* companionFolder;
    // C run-time libraries preloaded from the home; the first that loads stays.
    std::vector<const wchar_t*> cRuntimeLibraries;
    const wchar_t* splashLibrary;
    // A development kit has a Java compiler (this path inside the home); a
    // runtime has not.
    const wchar_t* compiler;
    // Folders whose subfolders are Java homes, searched after the registry.
    std::vector<std::wstring> installationFolders;
};
const JavaInstallationLayout& javaInstallationLayout();

}  // namespace tovik::platform
