// A jar run the way `java -jar` runs it: its manifest, read before the JVM
// exists, says which class is the main class, which packages to open or
// export, which agent to start and which splash image to show.
#pragma once

#include <optional>
#include <string>

#include "jar/JarFile.h"

namespace tovik {

class MainJar {
public:
    MainJar() = default;

    // Opens the jar and reads its manifest's main attributes. Fails, through
    // LauncherError naming the jar, with "Unable to access jarfile " when it
    // cannot be opened, "Invalid or corrupt jarfile " when it is no readable
    // jar or its manifest is damaged, and, when `needsMainClass`, with "no main
    // manifest attribute, in " when the manifest names no Main-Class.
    static MainJar read(const std::wstring& path, bool needsMainClass);
    // The same for the jar that a program carries after its image (`span` of
    // the program's file), which the JVM reads from the program's file as a
    // whole: it is also "Invalid or corrupt jarfile " (with the program's
    // path) when the span does not fit the file or more follows it than lets
    // the JVM find its end record.
    static MainJar readBuiltIn(const std::wstring& programPath, const JarSpan& span, bool needsMainClass);

    const std::wstring& path() const { return m_path; }
    // Whether the jar is the one the program carries.
    bool isBuiltIn() const { return m_span.has_value(); }
    // Main-Class, trimmed; empty when the manifest has none.
    const std::wstring& mainClass() const { return m_mainClass; }
    // The other attributes `java -jar` acts on, as written (empty when absent).
    const std::wstring& addOpens() const { return m_addOpens; }
    const std::wstring& addExports() const { return m_addExports; }
    const std::wstring& enableNativeAccess() const { return m_enableNativeAccess; }
    const std::wstring& launcherAgentClass() const { return m_launcherAgentClass; }
    bool hasEnableNativeAccess() const { return m_hasEnableNativeAccess; }
    // The entry named by SplashScreen-Image, trimmed; empty when absent.
    const std::string& splashImageEntry() const { return m_splashImageEntry; }

    // The splash image's bytes; false when the jar no longer gives them.
    bool readSplashImage(std::string& bytes) const;

private:
    static MainJar readFrom(const std::wstring& path, const std::optional<JarSpan>& span, bool needsMainClass);
    std::unique_ptr<JarFile> openJar(std::wstring& error) const;

    std::wstring m_path;
    std::optional<JarSpan> m_span;
    std::wstring m_mainClass;
    std::wstring m_addOpens;
    std::wstring m_addExports;
    std::wstring m_enableNativeAccess;
    std::wstring m_launcherAgentClass;
    bool m_hasEnableNativeAccess = false;
    std::string m_splashImageEntry;
};

}  // namespace tovik
