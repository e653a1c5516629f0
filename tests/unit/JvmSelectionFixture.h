// The common ground of the selection tests: an empty registry (real under
// Windows), no JAVA_HOME, no installation folders, a temporary folder for
// fake Java homes and a launch record to configure.
#pragma once

#include <string>
#include <vector>

#include "JvmTestSupport.h"
#include "config/Properties.h"
#include "jvm/JVMSelector.h"

namespace tovik::test {

inline const std::wstring kJdkKey = L"SOFTWARE\\JavaSoft\\Java Development Kit";
inline const std::wstring kJreKey = L"SOFTWARE\\JavaSoft\\Java Runtime Environment";
inline const std::wstring kWowJdkKey = L"SOFTWARE\\Wow6432Node\\JavaSoft\\Java Development Kit";
inline const std::wstring kWowJreKey = L"SOFTWARE\\Wow6432Node\\JavaSoft\\Java Runtime Environment";

class JvmSelection : public ::testing::Test {
protected:
    JvmSelection() : m_noJavaHome(L"JAVA_HOME", L""), m_savedFolders(JVMSelector::installationFolders()) {
        JVMSelector::installationFolders().clear();
    }
    ~JvmSelection() override { JVMSelector::installationFolders() = m_savedFolders; }

    // A home at `relative` with the JVM types given, recorded under `key` with
    // the version as subkey and its "JavaHome".
    std::wstring install(const std::wstring& key, const std::wstring& version, const std::wstring& relative,
                         HomeLayout layout, const std::vector<std::wstring>& types) {
        const std::wstring home = makeHome(dir, relative, layout, types);
        registry.setString(key + L"\\" + version, L"JavaHome", home);
        return home;
    }

    JVMCandidate choose() {
        JVMSelector selector(properties.selectionCriteria());
        JVMCandidate chosen = selector.getMostAppropriateJvm();
        m_log = selector.selectionLog();
        return chosen;
    }
    std::wstring failure() {
        JVMSelector selector(properties.selectionCriteria());
        const std::wstring text = reportedText([&] { selector.getMostAppropriateJvm(); });
        m_log = selector.selectionLog();
        return text;
    }
    // The candidates as the registry path leaves them before the choice.
    std::vector<JVMCandidate> ranked() {
        JVMSelector selector(properties.selectionCriteria());
        std::vector<JVMCandidate> candidates;
        selector.locateJvms(candidates);
        selector.separateClientAndServerJvms(candidates);
        selector.removeUnloadableJvms(candidates);
        selector.determineVersions(candidates);
        return candidates;
    }
    // Candidates located as the registry path finds them; notes kept.
    std::vector<JVMCandidate> located() {
        JVMSelector selector(properties.selectionCriteria());
        std::vector<JVMCandidate> candidates;
        selector.locateJvms(candidates);
        m_log = selector.selectionLog();
        return candidates;
    }
    // What the last choose(), failure() or located() noted.
    bool logHas(const std::wstring& part) const {
        for (const std::wstring& line : m_log)
            if (line.find(part) != std::wstring::npos) return true;
        return false;
    }
    // The lines of the last choose(), failure() or located().
    const std::vector<std::wstring>& log() const { return m_log; }
    std::string logText() const {
        std::string text;
        for (const std::wstring& line : m_log) text += std::string(line.begin(), line.end()) + "\n";
        return text;
    }

    TempDir dir;
    InstalledRegistry registry;
    Properties properties;

private:
    std::vector<std::wstring> m_log;
    ScopedEnvironment m_noJavaHome;
    std::vector<std::wstring> m_savedFolders;
};

}  // namespace tovik::test
