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

    void locateJvms(std::vector<JVMCandidate>& candidates);
    void separateClientAndServerJvms(std::vector<JVMCandidate>& candidates);
    void determineVersions(std::vector<JVMCandidate>& candidates);
    void removeUnacceptableVersions(std::vector<JVMCandidate>& candidates);

private:
    const Properties& m_properties;
};

}  // namespace tovik
