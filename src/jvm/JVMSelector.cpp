#include "jvm/JVMSelector.h"

#include <iterator>
#include <utility>

#include "base/Guard.h"
#include "base/LauncherError.h"
#include "base/PathText.h"
#include "base/TextFormat.h"
#include "jvm/ComparableVersion.h"
#include "jvm/JavaHomeFolder.h"
#include "jvm/JVMLayout.h"
#include "jvm/NoAcceptableJvm.h"
#include "jvm/RegistrySource.h"
#include "jvm/WindowsRegistry.h"
#include "platform/Files.h"
#include "platform/JavaInstallation.h"
#include "platform/Libraries.h"
#include "platform/Process.h"
#include "platform/Registry.h"

namespace tovik {
namespace {

std::wstring describe(const JVMCandidate& candidate) {
    return format(L"{} {} at {}", {candidate.getJavaBundle(), candidate.getVersion(), candidate.getJavaHomePath()});
}

// The JVM types a given Java home is searched for, in order, by the JVM-type
// setting, and how a failure names the JVM when none of them is there.
struct TypeOrder {
    std::wstring_view setting;
    std::wstring_view first;
    std::wstring_view second;  // empty: only the first
    std::wstring_view missing;
};

constexpr TypeOrder kTypeOrders[] = {
    {settings::kRequireServer, settings::kServer, L"", L"The server JVM"},
    {settings::kRequireClient, settings::kClient, L"", L"The client JVM"},
    {settings::kPreferServer, settings::kServer, settings::kClient, L"A JVM"},
};
// Every other setting (none, "prefer_client", an unknown word).
constexpr TypeOrder kDefaultTypeOrder = {L"", settings::kClient, settings::kServer, L"A JVM"};

const TypeOrder& typeOrderFor(const std::wstring& setting) {
    for (const TypeOrder& order : kTypeOrders)
        if (setting == order.setting) return order;
    return kDefaultTypeOrder;
}

}  // namespace

std::vector<std::wstring>& JVMSelector::installationFolders() {
    static std::vector<std::wstring> folders = platform::javaInstallationLayout().installationFolders;
    return folders;
}

void JVMSelector::note(std::wstring_view pattern, std::initializer_list<std::wstring_view> arguments) {
    m_log.push_back(format(pattern, arguments));
}

void JVMSelector::leaveOut(LeftOutJvm::Reason reason, const JVMCandidate& candidate, const std::wstring& detail) {
    m_leftOut.push_back({reason, candidate.getJavaHomePath(), candidate.getVersion(), candidate.getJavaBundle(),
                         candidate.getBinJvmDir(), detail});
}

std::wstring JVMSelector::noAcceptableJvmText() const {
    return NoAcceptableJvm(m_criteria, m_leftOut, platform::ownMachine()).text();
}

void JVMSelector::noteFound(const std::vector<JVMCandidate>& candidates, std::size_t from, const std::wstring& where) {
    for (std::size_t i = from; i < candidates.size(); ++i) note(L"Found {} in {}", {describe(candidates[i]), where});
}

JVMCandidate JVMSelector::getMostAppropriateJvm() {
    return guarded(L"Error while locating the most appropriate JVM.", Messages::Shown, [&] {
        JVMCandidate chosen;
        if (!chooseMostAppropriateJvm(chosen)) throw LauncherError(noAcceptableJvmText(), Remedy::GetJava);
        return chosen;
    });
}

bool JVMSelector::chooseMostAppropriateJvm(JVMCandidate& chosen) {
    return guarded(L"Error while locating the most appropriate JVM.", Messages::Shown, [&] {
        m_log.clear();
        m_leftOut.clear();
        if (getJvmFromCustomJvmPath(chosen)) {
            note(L"Chosen: {} (the configured JVM path)", {chosen.getJvmPath()});
            return true;
        }
        if (getJvmFromCustomJavaHome(chosen)) {
            note(L"Chosen: {} (in the configured Java home {})", {chosen.getJvmPath(), m_criteria.customJavaHomePath});
            return true;
        }
        if (getJvmFromApplicationRuntime(chosen)) {
            note(L"Chosen: {} (in the application's own Java runtime {}, as neither tovik.jvm.path nor "
                 L"tovik.java.home.path is set)",
                 {chosen.getJvmPath(), m_criteria.applicationRuntimePath});
            if (!m_criteria.minJavaVersion.empty() || !m_criteria.maxJavaVersion.empty() ||
                !m_criteria.javaBundle.empty())
                note(L"The version bounds and the bundle setting are not applied to the application's own runtime",
                     {});
            return true;
        }

        std::vector<JVMCandidate> candidates;
        locateJvms(candidates);
        const JVMCandidate* best = chooseAmong(candidates);
        if (!best) {
            // Nothing installed where the registry or the usual folders say:
            // the home that JAVA_HOME names, under the same rules.
            candidates.clear();
            locateJavaHomeJvm(candidates);
            best = chooseAmong(candidates);
        }
        if (!best) {
            note(L"No acceptable JVM was found", {});
            return false;
        }
        chosen = *best;
        return true;
    });
}

const JVMCandidate* JVMSelector::chooseAmong(std::vector<JVMCandidate>& candidates) {
    separateClientAndServerJvms(candidates);
    determineVersions(candidates);
    removeUnacceptableVersions(candidates);

    // The most wanted candidate whose library this launcher can load. Only
    // the leaders' libraries are read: a candidate left out for its machine
    // type changes nothing about the others.
    const JVMCandidate* best = nullptr;
    const std::wstring own = platform::ownMachine();
    while (!candidates.empty()) {
        std::size_t bestIndex = 0;
        for (std::size_t i = 1; i < candidates.size(); ++i)
            if (candidates[i].orderingKey() > candidates[bestIndex].orderingKey()) bestIndex = i;
        if (isLoadable(candidates[bestIndex], own)) {
            best = &candidates[bestIndex];
            break;
        }
        candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(bestIndex));
    }
    if (!best) return nullptr;
    note(L"Chosen: {} ({}, key {}, the greatest key)", {best->getJvmPath(), describe(*best), best->orderingKey()});
    for (const JVMCandidate& candidate : candidates) {
        if (&candidate == best) continue;
        const bool equal = candidate.orderingKey() == best->orderingKey();
        note(equal ? L"Not chosen: {} (key {}, equal to the chosen key but found later)"
                   : L"Not chosen: {} (key {}, smaller than the chosen key)",
             {candidate.getJvmPath(), candidate.orderingKey()});
    }
    return best;
}

bool JVMSelector::getJvmFromCustomJvmPath(JVMCandidate& result) {
    return guarded(L"Error while getting the JVM from the custom jvm path setting.", Messages::Shown, [&] {
        const std::wstring& path = m_criteria.customJvmPath;
        if (path.empty()) return false;
        if (!platform::pathExists(path)) throw LauncherError(L"This JVM file could not be found: " + path);
        result = JVMCandidate();
        result.setJvmPath(path);
        return true;
    });
}

bool JVMSelector::getJvmFromCustomJavaHome(JVMCandidate& result) {
    return guarded(L"Error while getting the JVM from the custom Java path setting.", Messages::Shown, [&] {
        const std::wstring& home = m_criteria.customJavaHomePath;
        if (home.empty()) return false;
        const TypeOrder& order = typeOrderFor(m_criteria.customBinJvmDir);
        for (std::wstring_view type : {order.first, order.second})
            if (!type.empty() && getJvmFromJavaHomeAndType(home, type, result)) return true;
        throw LauncherError(std::wstring(order.missing) + L" could not be found for Java home: " + home);
    });
}

bool JVMSelector::getJvmFromApplicationRuntime(JVMCandidate& result) {
    return guarded(L"Error while getting the JVM from the application's Java runtime.", Messages::Shown, [&] {
        const std::wstring& folder = m_criteria.applicationRuntimePath;
        if (folder.empty()) return false;
        if (!platform::fileStamp(folder).isDirectory) {
            note(L"No runtime folder of the application at {}", {folder});
            return false;
        }
        // Only the layout of a runtime image: what jlink makes, and what an
        // installer puts there.
        const TypeOrder& order = typeOrderFor(m_criteria.customBinJvmDir);
        const std::wstring own = platform::ownMachine();
        const std::wstring libraries = jvmlayout::runtimeLibraryFolder(folder);
        std::vector<std::wstring> missing;  // inside the folder
        std::wstring otherMachine;
        std::wstring otherLibrary;
        for (std::wstring_view type : {order.first, order.second}) {
            if (type.empty()) continue;
            const std::wstring path = jvmlayout::jvmLibraryIn(libraries, type);
            const std::wstring inside = path.substr(withSeparator(folder).size());
            if (!platform::existsLiterally(path)) {
                missing.push_back(inside);
                continue;
            }
            // A library whose machine cannot be read is taken: loading it
            // tells the user what is wrong with it.
            const std::wstring machine = platform::libraryMachine(path);
            if (!machine.empty() && machine != own) {
                note(L"Left out {}: built for {}, this launcher loads {}", {path, machine, own});
                if (otherMachine.empty()) {
                    otherMachine = machine;
                    otherLibrary = inside;
                }
                continue;
            }
            result = JVMCandidate();
            result.setJvmPath(path);
            result.setJavaHomePath(folder);
            return true;
        }
        if (!otherMachine.empty())
            throw LauncherError(format(L"The application's Java runtime {} is built for {} ({}), this program loads {}",
                                       {folder, otherMachine, otherLibrary, own}));
        const std::wstring what = missing.size() == 1 ? L"no " + missing[0]
                                                      : format(L"neither {} nor {}", {missing[0], missing[1]});
        throw LauncherError(format(L"{} could not be found in the application's Java runtime {}: it has {}",
                                   {order.missing, folder, what}));
    });
}

bool JVMSelector::getJvmFromJavaHomeAndType(const std::wstring& home, std::wstring_view type, JVMCandidate& result) {
    return guarded(L"Error while getting the JVM from the Java home path and JVM type.", Messages::NotShown, [&] {
        for (const platform::JavaHomeLayout& layout : platform::javaInstallationLayout().configuredHomeLayouts) {
            const std::wstring path = jvmlayout::jvmLibraryIn(home + layout.libraryFolder, type);
            if (platform::existsLiterally(path)) {
                result = JVMCandidate();
                result.setJvmPath(path);
                result.setJavaHomePath(home + layout.homeSuffix);
                return true;
            }
        }
        return false;
    });
}

void JVMSelector::locateJvms(std::vector<JVMCandidate>& candidates) {
    guarded(L"Error while locating JVMs.", Messages::NotShown, [&] {
        WindowsRegistry registry;
        for (const RegistrySource& source : registrySources()) {
            const std::size_t before = candidates.size();
            registry.collectJvms(candidates, source);
            noteFound(candidates, before, L"HKLM\\" + std::wstring(source.keyPath));
        }
        for (const std::wstring& folder : installationFolders()) {
            for (const std::wstring& home : JavaHomeFolder::homesIn(folder)) takeJavaHome(candidates, home, folder);
        }
    });
}

void JVMSelector::locateJavaHomeJvm(std::vector<JVMCandidate>& candidates) {
    guarded(L"Error while locating JVMs.", Messages::NotShown, [&] {
        std::wstring home;
        if (!platform::getEnvironment(L"JAVA_HOME", home) || home.empty()) return;
        home = withoutTrailingSeparators(home);
        note(L"No installed JVM was acceptable; trying JAVA_HOME {}", {home});
        takeJavaHome(candidates, home, L"JAVA_HOME");
    });
}

void JVMSelector::takeJavaHome(std::vector<JVMCandidate>& candidates, const std::wstring& home,
                               const std::wstring& where) {
    JVMCandidate candidate;
    std::wstring whyNot;
    if (!JavaHomeFolder::describe(home, candidate, whyNot)) {
        note(L"Left out {}: {}", {home, whyNot});
        candidate.setJavaHomePath(home);
        leaveOut(LeftOutJvm::Reason::NotAJavaHome, candidate, whyNot);
        return;
    }
    candidates.push_back(candidate);
    noteFound(candidates, candidates.size() - 1, where);
}

void JVMSelector::separateClientAndServerJvms(std::vector<JVMCandidate>& candidates) {
    guarded(L"Error while separating out the different JVMs (client or server).", Messages::NotShown, [&] {
        std::vector<JVMCandidate> servers;
        std::vector<JVMCandidate> kept;
        kept.reserve(candidates.size());
        for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
            JVMCandidate& candidate = *it;
            const bool client = candidate.jvmDllExists(settings::kClient);
            const bool server = candidate.jvmDllExists(settings::kServer);
            if (client && server) {
                JVMCandidate clone = candidate.cloneInstallation();
                clone.setBinJvmDir(settings::kServer);
                clone.setJvmPath(clone.getJvmDllPath(settings::kServer));
                servers.push_back(std::move(clone));
            }
            if (client || server) {
                const std::wstring_view type = client ? settings::kClient : settings::kServer;
                candidate.setBinJvmDir(type);
                candidate.setJvmPath(candidate.getJvmDllPath(type));
                kept.push_back(std::move(candidate));
            } else {
                note(L"Left out {}: no client or server JVM in {}", {describe(candidate), candidate.getJrePath()});
                leaveOut(LeftOutJvm::Reason::NoLibrary, candidate, candidate.getJrePath());
            }
        }
        candidates.assign(std::make_move_iterator(kept.rbegin()), std::make_move_iterator(kept.rend()));
        candidates.insert(candidates.end(), std::make_move_iterator(servers.begin()),
                          std::make_move_iterator(servers.end()));
    });
}

bool JVMSelector::isLoadable(const JVMCandidate& candidate, const std::wstring& own) {
    return guarded(L"Error while leaving out JVMs that this launcher cannot load.", Messages::NotShown, [&] {
        // A library whose machine cannot be read is kept: loading it will tell
        // the user what is wrong with it.
        const std::wstring machine = platform::libraryMachine(candidate.getJvmPath());
        if (machine.empty() || machine == own) return true;
        note(L"Left out {}: built for {}, this launcher loads {}", {candidate.getJvmPath(), machine, own});
        leaveOut(LeftOutJvm::Reason::OtherMachine, candidate, machine);
        return false;
    });
}

void JVMSelector::removeUnloadableJvms(std::vector<JVMCandidate>& candidates) {
    guarded(L"Error while leaving out JVMs that this launcher cannot load.", Messages::NotShown, [&] {
        const std::wstring own = platform::ownMachine();
        std::vector<JVMCandidate> loadable;
        loadable.reserve(candidates.size());
        for (JVMCandidate& candidate : candidates)
            if (isLoadable(candidate, own)) loadable.push_back(std::move(candidate));
        candidates.swap(loadable);
    });
}

void JVMSelector::determineVersions(std::vector<JVMCandidate>& candidates) {
    guarded(L"Error while determining versions of the JVMs.", Messages::NotShown, [&] {
        const std::wstring& bundle = m_criteria.javaBundle;
        const std::wstring& jvmDir = m_criteria.customBinJvmDir;
        bool bundleFirst;
        if (bundle.empty()) bundleFirst = jvmDir.empty();
        else if (m_criteria.isJavaBundleRequired()) bundleFirst = true;
        else if (m_criteria.isJavaBundlePreferred()) bundleFirst = !m_criteria.isBinJvmDirRequired();
        else bundleFirst = false;

        for (JVMCandidate& candidate : candidates) {
            if (!m_criteria.isWithinMinJavaVersion(candidate.getVersion())) {
                candidate.setAcceptable(false);
                note(L"Left out {}: version {} is below the minimum {}",
                     {candidate.getJvmPath(), candidate.getVersion(), m_criteria.minJavaVersion});
                leaveOut(LeftOutJvm::Reason::TooOld, candidate, m_criteria.minJavaVersion);
            } else if (!m_criteria.isWithinMaxJavaVersion(candidate.getVersion())) {
                candidate.setAcceptable(false);
                note(L"Left out {}: version {} is above the maximum {}",
                     {candidate.getJvmPath(), candidate.getVersion(), m_criteria.maxJavaVersion});
                leaveOut(LeftOutJvm::Reason::TooNew, candidate, m_criteria.maxJavaVersion);
            }
            const bool withinBounds = candidate.isAcceptable();
            candidate.setOrderingKey(getComparableVersion(candidate.getVersion()));
            if (bundleFirst) {
                candidate.adjustComparableVersionForBundle(bundle);
                candidate.adjustComparableVersionForJvmDir(jvmDir);
            } else {
                candidate.adjustComparableVersionForJvmDir(jvmDir);
                candidate.adjustComparableVersionForBundle(bundle);
            }
            if (withinBounds && !candidate.isAcceptable()) {
                note(L"Left out {}: a {} {} JVM, but the settings are bundle \"{}\" and JVM type \"{}\"",
                     {candidate.getJvmPath(), candidate.getJavaBundle(), candidate.getBinJvmDir(), bundle, jvmDir});
                // Which of the two settings refused it: a required bundle the
                // candidate is not of, else the required JVM type.
                const bool otherBundle = m_criteria.isJavaBundleRequired() &&
                                         bundle.compare(bundle.size() - 3, 3, candidate.getJavaBundle()) != 0;
                leaveOut(otherBundle ? LeftOutJvm::Reason::OtherBundle : LeftOutJvm::Reason::OtherType, candidate,
                         otherBundle ? bundle : jvmDir);
            }
        }
    });
}

void JVMSelector::removeUnacceptableVersions(std::vector<JVMCandidate>& candidates) {
    guarded(L"Error while removing unacceptable versions of the JVM.", Messages::NotShown, [&] {
        std::vector<JVMCandidate> acceptable;
        acceptable.reserve(candidates.size());
        for (JVMCandidate& candidate : candidates)
            if (candidate.isAcceptable()) acceptable.push_back(std::move(candidate));
        candidates.swap(acceptable);
    });
}

}  // namespace tovik
