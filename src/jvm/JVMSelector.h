// Chooses the JVM to load: a configured JVM library, else a configured Java
// home, else the most wanted of the installed runtimes and development kits.
#pragma once

#include <string>
#include <vector>

#include "jvm/JVMCandidate.h"

namespace tovik {

class Properties;

class JVMSelector {
public:
    explicit JVMSelector(const Properties& properties) : m_properties(properties) {}

    // The chosen JVM; it lives until the process ends. Reports and ends the
    // process when none can be chosen.
    JVMCandidate* getMostAppropriateJvm();

    // Each gives false when it finds no candidate.
    bool getJvmFromCustomJvmPath(JVMCandidate& result);
    bool getJvmFromCustomJavaHome(JVMCandidate& result);
    bool getJvmFromJavaHomeAndType(const std::wstring& home, const std::wstring& type, JVMCandidate& result);

    // The registry's installations in the order of registrySources(), then the
    // homes in installationFolders().
    void locateJvms(std::vector<JVMCandidate>& candidates);
    // The home that the JAVA_HOME environment variable names, if it is set.
    void locateJavaHomeJvm(std::vector<JVMCandidate>& candidates);
    void separateClientAndServerJvms(std::vector<JVMCandidate>& candidates);
    // Leaves out JVM libraries built for another machine type than this
    // launcher's (a 32-bit jvm.dll for the 64-bit launcher and the reverse).
    void removeUnloadableJvms(std::vector<JVMCandidate>& candidates);
    void determineVersions(std::vector<JVMCandidate>& candidates);
    void removeUnacceptableVersions(std::vector<JVMCandidate>& candidates);

    // Folders whose subfolders are Java homes, searched after the registry:
    // /usr/lib/jvm on Linux, none on Windows. Tests may change the list.
    static std::vector<std::wstring>& installationFolders();

    // What the last selection did, one line per step: the candidates found,
    // why each left-out one was left out, which one won and why the others
    // did not. For the debug log.
    static const std::vector<std::wstring>& selectionLog();

private:
    // Runs the steps from separation to removal and returns the most wanted
    // remaining candidate, or null when none remains.
    const JVMCandidate* chooseAmong(std::vector<JVMCandidate>& candidates);

    const Properties& m_properties;
};

}  // namespace tovik
