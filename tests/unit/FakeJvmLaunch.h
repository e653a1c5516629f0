// A launch against the test JVM library (tests/fixtures), which records every
// call it receives and fails at the step it is told to.
#pragma once

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "config/Properties.h"
#include "jvm/JVMCandidate.h"
#include "launch/JVMLauncher.h"
#include "platform/Files.h"
#include "platform/JavaInstallation.h"
#include "TestSupport.h"

namespace tovik::test {

using Record = std::vector<std::string>;  // one call: its name, then its fields

inline std::wstring fixtureHome() {
    std::wstring home;
    for (const char* p = TOVIK_FIXTURE_HOME; *p; ++p) home += static_cast<wchar_t>(*p);
#ifdef _WIN32
    // The build tree is a Linux path; Wine shows the root as drive Z:.
    home = L"Z:" + native(home);
#endif
    return home;
}

inline std::wstring fixtureLibrary(const char* fileName) {
    std::wstring name;
    for (const char* p = fileName; *p; ++p) name += static_cast<wchar_t>(*p);
    return fixtureHome() + platform::kDirSeparator + L"bin" + platform::kDirSeparator + name;
}

// A launch record ready for the test JVM, and what the JVM recorded.
class FakeJvmLaunch {
public:
    explicit FakeJvmLaunch(const std::wstring& failure = L"", const std::wstring& mainBehaviour = L"")
        : m_recordFile(m_dir.file(L"record.txt")),
          m_record(L"TOVIK_FIXTURE_RECORD", m_recordFile),
          m_failure(L"TOVIK_TESTJVM_FAIL", failure),
          m_main(L"TOVIK_TESTJVM_MAIN", mainBehaviour) {
        m_jvm.setJvmPath(fixtureLibrary(TOVIK_FIXTURE_JVM));
        m_jvm.setJavaHomePath(fixtureHome());
        properties.setFoundJvm(&m_jvm);
        properties.setMainClass(L"a.b.Main");
    }

    // Runs the launch; the exit code, or the failure reported (ProcessExit).
    int launch(LaunchHooks hooks = {}) {
        JVMLauncher launcher(&properties, {}, std::move(hooks));
        return launcher.launch();
    }
    // Runs a launch that must fail; the text it reported.
    std::wstring launchFailure(LaunchHooks hooks = {}) {
        return reportedText([&] { launch(std::move(hooks)); });
    }
    // A Java home of its own in the folder, with the test JVM and the test
    // splash-screen library where an installation keeps them.
    void useFixtureSplash();
    // The test JVM copied to `jvmPlace`, and into the installation at `home`
    // the test splash-screen library (and on Windows the run-time library
    // that the test JVM imports); places in the folder, with '/' for folders.
    void placeFixtureInstallation(const std::wstring& home, const std::wstring& jvmPlace) const;
    // Where an installation at `home` keeps the JVM library.
    static std::wstring installedJvmPlace(const std::wstring& home);

    void setJvmPath(const std::wstring& path) { m_jvm.setJvmPath(path); }
    std::wstring jvmPath() const { return m_jvm.getJvmPath(); }
    void setJavaHomePath(const std::wstring& path) { m_jvm.setJavaHomePath(path); }
    const TempDir& dir() const { return m_dir; }

    void setArguments(const std::vector<std::wstring>& arguments) {
        properties.setCommandLineArgumentCount(static_cast<std::int32_t>(arguments.size()));
        for (std::size_t i = 0; i < arguments.size(); ++i) properties.setCommandLineArgument(arguments[i], i);
    }

    std::vector<Record> records() const {
        std::string bytes;
        platform::readFileBytes(m_recordFile, bytes);
        std::vector<Record> result;
        std::istringstream lines(bytes);
        for (std::string line; std::getline(lines, line);) {
            Record fields;
            std::size_t start = 0;
            for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
                fields.push_back(unescape(line.substr(start, tab - start)));
            fields.push_back(unescape(line.substr(start)));
            result.push_back(fields);
        }
        return result;
    }

    // A recorded field as it was given: the record escapes backslashes, tabs
    // and line breaks.
    static std::string unescape(const std::string& field) {
        std::string out;
        for (std::size_t i = 0; i < field.size(); ++i) {
            if (field[i] != '\\' || i + 1 == field.size()) {
                out += field[i];
                continue;
            }
            const char next = field[++i];
            out += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
        }
        return out;
    }

    std::vector<Record> recordsNamed(const std::string& name) const {
        std::vector<Record> found;
        for (const Record& r : records())
            if (!r.empty() && r[0] == name) found.push_back(r);
        return found;
    }

    std::vector<std::string> callNames() const {
        std::vector<std::string> names;
        for (const Record& r : records()) names.push_back(r.empty() ? "" : r[0]);
        return names;
    }

    Properties properties;

private:
    TempDir m_dir;
    std::wstring m_recordFile;
    ScopedEnvironment m_record;
    ScopedEnvironment m_failure;
    ScopedEnvironment m_main;
    JVMCandidate m_jvm;
};

// A copy of one fixture library at `relative` (with '/' for folders) in `dir`.
inline void copyFixture(const TempDir& dir, const char* fixture, const std::wstring& relative) {
    std::string bytes;
    ASSERT_TRUE(platform::readFileBytes(fixtureLibrary(fixture), bytes));
    dir.write(relative, bytes);
}

inline std::wstring fixtureJvmName() {
    std::wstring name;
    for (const char* p = TOVIK_FIXTURE_JVM; *p; ++p) name += static_cast<wchar_t>(*p);
    return name;
}

inline std::wstring FakeJvmLaunch::installedJvmPlace(const std::wstring& home) {
    const std::wstring bin = platform::javaInstallationLayout().companionFolder + 1;
    return home + L"/" + bin + L"/server/" + fixtureJvmName();
}

inline void FakeJvmLaunch::placeFixtureInstallation(const std::wstring& home, const std::wstring& jvmPlace) const {
#ifdef _WIN32
    const char* splash = "testsplash.dll";
#else
    const char* splash = "testsplash.so";
#endif
    copyFixture(m_dir, TOVIK_FIXTURE_JVM, jvmPlace);
    std::wstring splashPlace = home + std::wstring(platform::javaInstallationLayout().splashLibrary);
    for (wchar_t& c : splashPlace)
        if (c == L'\\') c = L'/';
    copyFixture(m_dir, splash, splashPlace);
#ifdef _WIN32
    copyFixture(m_dir, "testjvmrt.dll", home + L"/bin/testjvmrt.dll");  // the test JVM imports it
#endif
}

inline void FakeJvmLaunch::useFixtureSplash() {
    const std::wstring jvm = installedJvmPlace(L"home");
    placeFixtureInstallation(L"home", jvm);
    setJvmPath(m_dir.file(jvm));
    setJavaHomePath(m_dir.file(L"home"));
}

}  // namespace tovik::test
