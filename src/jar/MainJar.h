// A jar run the way `java -jar` runs it: its manifest, read before the JVM
// exists, says which class is the main class, which packages to open or
// export, which agent to start and which splash image to show.
#pragma once

#include <string>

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

    const std::wstring& path() const { return m_path; }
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
    std::wstring m_path;
    std::wstring m_mainClass;
    std::wstring m_addOpens;
    std::wstring m_addExports;
    std::wstring m_enableNativeAccess;
    std::wstring m_launcherAgentClass;
    bool m_hasEnableNativeAccess = false;
    std::string m_splashImageEntry;
};

}  // namespace tovik
