/*
 * Builds the message shown when no JVM qualifies. text() joins the fixed opening sentence with
 * wantedLines(), one line per restricting setting, and foundLines(), one line per distinct Java
 * home left out. Each line is preceded by a line feed, with none after the last. The left-out
 * entries stay in the order given, and that order decides which reason an installation is shown
 * with. The criteria are held by reference and must outlive this object.
 */
#include "jvm/NoAcceptableJvm.h"

#include <set>
#include <utility>

#include "base/TextFormat.h"
#include "jvm/JVMCandidate.h"
#include "platform/DecimalText.h"

namespace tovik {
namespace {

std::wstring bitsOf(const std::wstring& machine) {
    if (machine == L"i386") return L"32-bit";
    // Only these three machine names map to a word size. Any other gives empty, and machineText
    // then shows the bare name.
    if (machine == L"amd64" || machine == L"arm64") return L"64-bit";
    return std::wstring();
}

// "a 32-bit JVM (i386)": the machine, with its word size where it is known.
std::wstring machineText(const std::wstring& machine) {
    const std::wstring bits = bitsOf(machine);
    return bits.empty() ? machine : format(L"{} ({})", {bits, machine});
}

std::wstring bundleText(const std::wstring& bundle) {
    if (bundle == settings::kJre) return L"runtime";
    if (bundle == settings::kSdk) return L"development kit";
    return std::wstring();
}

// "Java 17.0.2 (development kit) at C:\Java\jdk17", as far as it is known.
std::wstring installationText(const LeftOutJvm& jvm) {
    // Without a version only the home path is shown, even when the bundle is known.
    if (jvm.version.empty()) return jvm.javaHome;
    const std::wstring bundle = bundleText(jvm.bundle);
    return bundle.empty() ? format(L"Java {} at {}", {jvm.version, jvm.javaHome})
                          : format(L"Java {} ({}) at {}", {jvm.version, bundle, jvm.javaHome});
}

std::wstring reasonText(const LeftOutJvm& jvm) {
    switch (jvm.reason) {
        case LeftOutJvm::Reason::NotAJavaHome:
            return jvm.detail;
        case LeftOutJvm::Reason::NoLibrary:
            return format(L"no JVM library (no client or server JVM in {})", {jvm.detail});
        case LeftOutJvm::Reason::OtherMachine:
            return format(L"built for {}", {machineText(jvm.detail)});
        case LeftOutJvm::Reason::TooOld:
            return L"too old";
        case LeftOutJvm::Reason::TooNew:
            return L"too new";
        case LeftOutJvm::Reason::OtherBundle:
            // Any bundle other than the kit value, empty included, is described as a runtime.
            // Likewise any type other than the client one is described as a server JVM.
            return jvm.bundle == settings::kSdk ? L"a development kit, but a runtime is required"
                                                : L"a runtime, but a development kit is required";
        case LeftOutJvm::Reason::OtherType:
            return jvm.type == settings::kClient ? L"a client JVM, but the server JVM is required"
                                                 : L"a server JVM, but the client JVM is required";
    }
    // Reached only for a reason value outside the enumerators, which yields an empty reason.
    return std::wstring();
}

bool leftOutFor(const std::vector<LeftOutJvm>& leftOut, LeftOutJvm::Reason reason) {
    for (const LeftOutJvm& jvm : leftOut)
        if (jvm.reason == reason) return true;
    return false;
}

}  // namespace

NoAcceptableJvm::NoAcceptableJvm(const SelectionCriteria& criteria, std::vector<LeftOutJvm> leftOut,
                                 std::wstring ownMachine)
    : m_criteria(criteria), m_leftOut(std::move(leftOut)), m_ownMachine(std::move(ownMachine)) {}

std::vector<std::wstring> NoAcceptableJvm::wantedLines() const {
    std::vector<std::wstring> lines;
    // Bounds are shown as their configured text. Preference settings for bundle and JVM type
    // restrict nothing, so they add no line.
    const std::wstring& min = m_criteria.minJavaVersion;
    const std::wstring& max = m_criteria.maxJavaVersion;
    if (!min.empty() && !max.empty())
        lines.push_back(format(L"Wanted: Java {} to {} (tovik.min.java.version, tovik.max.java.version).", {min, max}));
    else if (!min.empty())
        lines.push_back(format(L"Wanted: Java {} or later (tovik.min.java.version).", {min}));
    else if (!max.empty())
        lines.push_back(format(L"Wanted: Java {} or earlier (tovik.max.java.version).", {max}));
    if (m_criteria.javaBundle == settings::kRequireJre)
        lines.push_back(L"Wanted: a runtime (tovik.java.bundle=require_jre).");
    else if (m_criteria.javaBundle == settings::kRequireSdk)
        lines.push_back(L"Wanted: a development kit (tovik.java.bundle=require_sdk).");
    if (m_criteria.customBinJvmDir == settings::kRequireClient)
        lines.push_back(L"Wanted: the client JVM (tovik.bin.jvm.dir=require_client).");
    else if (m_criteria.customBinJvmDir == settings::kRequireServer)
        lines.push_back(L"Wanted: the server JVM (tovik.bin.jvm.dir=require_server).");
    // This line appears only when some installation was actually left out for its machine, and it
    // names the launcher's own machine as the one wanted.
    if (leftOutFor(m_leftOut, LeftOutJvm::Reason::OtherMachine))
        lines.push_back(format(L"Wanted: a JVM built for {}, as this launcher is.", {machineText(m_ownMachine)}));
    return lines;
}

std::vector<std::wstring> NoAcceptableJvm::foundLines() const {
    // One line per installation: its home, with the first reason found.
    std::vector<std::wstring> lines;
    // Homes are compared as exact text, so the first entry for a home wins and later reasons for
    // it are dropped.
    std::set<std::wstring> named;
    for (const LeftOutJvm& jvm : m_leftOut)
        if (named.insert(jvm.javaHome).second)
            lines.push_back(format(L"Found: {}: {}.", {installationText(jvm), reasonText(jvm)}));
    if (lines.empty()) return {L"Found: no Java installation."};
    // With 13 distinct homes, the first 10 lines are kept and "And 3 more installations." follows.
    // Exactly one extra home gives the singular wording.
    if (lines.size() > kMaxFoundLines) {
        const std::size_t more = lines.size() - kMaxFoundLines;
        lines.resize(kMaxFoundLines);
        lines.push_back(format(more == 1 ? L"And {} more installation." : L"And {} more installations.",
                               {platform::decimalText(more)}));
    }
    return lines;
}

std::wstring NoAcceptableJvm::text() const {
    std::wstring text = kNoAcceptableJvms;
    for (const std::vector<std::wstring>& part : {wantedLines(), foundLines()})
        for (const std::wstring& line : part) text += L"\n" + line;
    return text;
}

}  // namespace tovik
