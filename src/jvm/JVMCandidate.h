// One JVM the launcher could load: its Java home, runtime or development kit,
// client or server type, version and ordering key.
#pragma once

#include <string>
#include <string_view>

namespace tovik {

namespace settings {
inline constexpr std::wstring_view kJre = L"jre";
inline constexpr std::wstring_view kSdk = L"sdk";
inline constexpr std::wstring_view kPreferJre = L"prefer_jre";
inline constexpr std::wstring_view kPreferSdk = L"prefer_sdk";
inline constexpr std::wstring_view kRequireJre = L"require_jre";
inline constexpr std::wstring_view kRequireSdk = L"require_sdk";
inline constexpr std::wstring_view kClient = L"client";
inline constexpr std::wstring_view kServer = L"server";
inline constexpr std::wstring_view kPreferClient = L"prefer_client";
inline constexpr std::wstring_view kPreferServer = L"prefer_server";
inline constexpr std::wstring_view kRequireClient = L"require_client";
inline constexpr std::wstring_view kRequireServer = L"require_server";
}  // namespace settings

class JVMCandidate {
public:
    const std::wstring& getJavaBundle() const { return m_javaBundle; }
    void setJavaBundle(std::wstring_view value) { m_javaBundle = value; }
    const std::wstring& getBinJvmDir() const { return m_binJvmDir; }
    void setBinJvmDir(std::wstring_view value) { m_binJvmDir = value; }
    const std::wstring& getVersion() const { return m_version; }
    void setVersion(const std::wstring& value) { m_version = value; }
    // The ordering key (m_comparableVersion): the comparable version and the
    // suffixes of the settings. getComparableVersion() makes the first part.
    const std::wstring& orderingKey() const { return m_comparableVersion; }
    void setOrderingKey(const std::wstring& value) { m_comparableVersion = value; }
    const std::wstring& getJvmPath() const { return m_jvmPath; }
    void setJvmPath(const std::wstring& value) { m_jvmPath = value; }
    const std::wstring& getJavaHomePath() const { return m_javaHomePath; }
    void setJavaHomePath(const std::wstring& value) { m_javaHomePath = value; }
    bool isAcceptable() const { return m_acceptable; }
    void setAcceptable(bool value) { m_acceptable = value; }
    // Whether the JVM may be in any of the layouts that Java installations use
    // today (a development kit of Java 9 and later has no jre folder), rather
    // than only in the layout of its bundle. Set for installations found
    // outside the two original runtime keys of the registry.
    bool searchesAllLayouts() const { return m_searchAllLayouts; }
    void setSearchAllLayouts(bool value) { m_searchAllLayouts = value; }

    std::wstring toString() const;
    void adjustComparableVersionForBundle(const std::wstring& bundleSetting);
    void adjustComparableVersionForJvmDir(const std::wstring& jvmDirSetting);
    // The folder that holds the JVM type folders (client, server): the JRE's
    // bin folder on Windows, its lib folder on Linux. Computed on first use.
    const std::wstring& getJrePath();
    std::wstring getJvmDllPath(std::wstring_view binJvmDir);
    bool jvmDllExists(std::wstring_view binJvmDir);
    JVMCandidate cloneInstallation() const;

private:
    std::wstring m_javaBundle;
    std::wstring m_binJvmDir;
    std::wstring m_version;
    std::wstring m_comparableVersion;
    std::wstring m_jvmPath;
    std::wstring m_javaHomePath;
    std::wstring m_jrePath;
    bool m_acceptable = true;
    bool m_searchAllLayouts = false;
};

}  // namespace tovik
