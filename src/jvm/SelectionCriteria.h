// What the launch configuration asks of the JVM to be chosen: a configured JVM
// library or Java home, the application's own runtime folder, the bundle and
// JVM-type settings, version bounds. The selection gets it as a plain value.
#pragma once

#include <string>

namespace tovik {

struct SelectionCriteria {
    std::wstring customJvmPath;       // a JVM library to load as it is
    std::wstring customJavaHomePath;  // a Java home to search
    std::wstring customBinJvmDir;     // "", "prefer_client", "prefer_server", "require_client", "require_server"
    std::wstring javaBundle;          // "", "prefer_jre", "prefer_sdk", "require_jre", "require_sdk"
    std::wstring minJavaVersion;      // empty: no bound
    std::wstring maxJavaVersion;
    // The runtime that ships with the application (the application home's
    // "runtime" folder), taken when neither configured path is set; empty
    // when the program's home is unknown.
    std::wstring applicationRuntimePath;

    bool isJavaBundlePreferred() const;
    bool isJavaBundleRequired() const;
    bool isBinJvmDirRequired() const;
    bool isWithinMinJavaVersion(const std::wstring& version) const;
    bool isWithinMaxJavaVersion(const std::wstring& version) const;

    // The bound checks on their own: true when `version` is not below `minimum`
    // (not above `maximum`); an empty bound passes everything.
    static bool isWithinMin(const std::wstring& minimum, const std::wstring& version);
    static bool isWithinMax(const std::wstring& maximum, const std::wstring& version);
};

}  // namespace tovik
