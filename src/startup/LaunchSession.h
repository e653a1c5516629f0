// One launch, from the command line to the end of the Java program: the launch
// record, the JVM chosen for it and how it was chosen. Everything the launch
// refers to lives here, for as long as the launch runs.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "config/Properties.h"
#include "config/VmOptionSources.h"
#include "jvm/JVMCandidate.h"

namespace tovik {

class LaunchSession {
public:
    LaunchSession() = default;
    LaunchSession(const LaunchSession&) = delete;
    LaunchSession& operator=(const LaunchSession&) = delete;

    Properties& properties() { return m_properties; }

    // The chooser that the configuration load asks: keeps the chosen JVM and
    // what the choice noted. Ends the process when none can be chosen.
    JVMCandidate* chooseJvm(const Properties& properties);
    const std::vector<std::wstring>& choiceLog() const { return m_choiceLog; }

    // Whether the environment may switch the debug log on (TOVIK_DEBUG_FILE):
    // for programs a user starts, not for a service, whose environment is the
    // system's.
    bool readsDebugFileFromEnvironment() const { return m_readsDebugFileFromEnvironment; }
    void ignoreDebugFileFromEnvironment() { m_readsDebugFileFromEnvironment = false; }

    // Which JVM options from outside the configuration this kind of program
    // reads, and whether it notes JDK_JAVA_OPTIONS on standard error.
    VmOptionReading& vmOptionReading() { return m_vmOptionReading; }

private:
    Properties m_properties;
    std::optional<JVMCandidate> m_chosenJvm;
    std::vector<std::wstring> m_choiceLog;
    bool m_readsDebugFileFromEnvironment = true;
    VmOptionReading m_vmOptionReading;
};

}  // namespace tovik
