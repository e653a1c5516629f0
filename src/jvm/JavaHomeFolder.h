// A Java installation found as a folder rather than in the registry: a home
// under a folder of installations (/usr/lib/jvm) or the one JAVA_HOME names.
// Its version comes from the home's "release" file, which every Java
// installation since Java 8 carries (JAVA_VERSION="17.0.15").
#pragma once

#include <string>
#include <vector>

#include "jvm/JVMCandidate.h"
#include "platform/Files.h"
#include "platform/Registry.h"

namespace tovik {

class JavaHomeFolder {
public:
    // The JAVA_VERSION of a release file's text, without its quotes; empty
    // when the text has none.
    static std::wstring releaseVersion(const std::string& releaseText);

    // Reads the home's "release" file: only a regular file, and only a small
    // one (1 MB at most), so that a pipe or a device named "release" cannot
    // hold up the search.
    static platform::FileRead readRelease(const std::wstring& home, std::string& bytes);

    // A candidate for the home: bundle "sdk" when the home has a Java compiler,
    // else "jre", the release file's version, every layout searched. False,
    // with the reason in `whyNot`, when the home has no readable version.
    static bool describe(const std::wstring& home, JVMCandidate& candidate, std::wstring& whyNot);

    // The homes in a folder of installations: its subfolders (links followed),
    // in name order, each reached once, hidden ones left out.
    static std::vector<std::wstring> homesIn(const std::wstring& folder);
};

}  // namespace tovik
