// Chooses the JVM to load: a configured JVM library, else a configured Java
// home, else the runtime that ships with the application, else the most
// wanted of the installed runtimes and development kits.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "jvm/JVMCandidate.h"
#include "jvm/LeftOutJvm.h"
#include "jvm/SelectionCriteria.h"

namespace tovik {

class JVMSelector {
public:
    explicit JVMSelector(SelectionCriteria criteria) : m_criteria(std::move(criteria)) {}

    // The chosen JVM. Reports and ends the process when none can be chosen.
    JVMCandidate getMostAppropriateJvm();
    // The same, but false when no JVM is acceptable (the explanation is then
    // noAcceptableJvmText()); other failures are reported.
    bool chooseMostAppropriateJvm(JVMCandidate& chosen);

    // Each gives false when it finds no candidate.
    bool getJvmFromCustomJvmPath(JVMCandidate& result);
    bool getJvmFromCustomJavaHome(JVMCandidate& result);
    bool getJvmFromJavaHomeAndType(const std::wstring& home, std::wstring_view type, JVMCandidate& result);
    // The JVM of the application's own runtime folder, taken as a configured
    // Java home is (no version or bundle check, the JVM-type setting's
    // order). False when there is no such folder; a folder without a JVM this
    // launcher can load is an error that names it, never a reason to take
    // another Java.
    bool getJvmFromApplicationRuntime(JVMCandidate& result);

    // The registry's installations in the order of registrySources(), then the
    // homes in installationFolders().
    void locateJvms(std::vector<JVMCandidate>& candidates);
    // The home that the JAVA_HOME environment variable names, if it is set.
    void locateJavaHomeJvm(std::vector<JVMCandidate>& candidates);
    void separateClientAndServerJvms(std::vector<JVMCandidate>& candidates);
    // Leaves out JVM libraries built for another machine type than this
    // launcher's (a 32-bit jvm.dll for the 64-bit launcher and the reverse).
    void removeUnloadableJvms(std::vector<JVMCandidate>& candidates);
    // False, with a note, for a library built for another machine type than
    // `own`, this launcher's.
    bool isLoadable(const JVMCandidate& candidate, const std::wstring& own);
    void determineVersions(std::vector<JVMCandidate>& candidates);
    void removeUnacceptableVersions(std::vector<JVMCandidate>& candidates);

    // Folders whose subfolders are Java homes, searched after the registry:
    // /usr/lib/jvm on Linux, none on Windows. Tests may change the list.
    static std::vector<std::wstring>& installationFolders();

    // What the selection did, one line per step: the candidates found, why
    // each left-out one was left out, which one won and why the others did
    // not. For the debug log.
    const std::vector<std::wstring>& selectionLog() const { return m_log; }
    // The installations found but left out, and why.
    const std::vector<LeftOutJvm>& leftOut() const { return m_leftOut; }
    // What the user is told when no JVM is acceptable: the sentence, what the
    // settings ask for and what was found (jvm/NoAcceptableJvm.h).
    std::wstring noAcceptableJvmText() const;

private:
    // Runs the steps from separation to removal and returns the most wanted
    // remaining candidate, or null when none remains.
    const JVMCandidate* chooseAmong(std::vector<JVMCandidate>& candidates);
    // One line of the log: the pattern with its places filled (base/TextFormat.h).
    void note(std::wstring_view pattern, std::initializer_list<std::wstring_view> arguments);
    void noteFound(const std::vector<JVMCandidate>& candidates, std::size_t from, const std::wstring& where);
    // Takes the Java home as a candidate found in `where`, or leaves it out with the reason.
    void takeJavaHome(std::vector<JVMCandidate>& candidates, const std::wstring& home, const std::wstring& where);
    // Keeps a left-out installation for the explanation of a failed choice.
    void leaveOut(LeftOutJvm::Reason reason, const JVMCandidate& candidate, const std::wstring& detail);

    SelectionCriteria m_criteria;
    std::vector<std::wstring> m_log;
    std::vector<LeftOutJvm> m_leftOut;
};

}  // namespace tovik
