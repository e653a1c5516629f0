#include "jvm/JVMSelector.h"

#include <deque>

#include "config/Properties.h"
#include "jvm/ComparableVersion.h"
#include "jvm/JvmLayout.h"
#include "jvm/WindowsRegistry.h"
#include "platform/platform.h"
#include "startup/Guard.h"

namespace tovik {
namespace {

// Chosen candidates live until the process ends; the launch record points at them.
JVMCandidate* keep(const JVMCandidate& candidate) {
    static std::deque<JVMCandidate> chosen;
    chosen.push_back(candidate);
    return &chosen.back();
}

struct RegistrySource {
    const wchar_t* keyPath;
    bool developmentKit;
};

constexpr RegistrySource kRegistrySources[] = {
    {L"SOFTWARE\\JavaSoft\\Java Development Kit", true},
    {L"SOFTWARE\\JavaSoft\\Java Runtime Environment", false},
    {L"SOFTWARE\\Wow6432Node\\JavaSoft\\Java Development Kit", true},
    {L"SOFTWARE\\Wow6432Node\\JavaSoft\\Java Runtime Environment", false},
};

}  // namespace

JVMCandidate* JVMSelector::getMostAppropriateJvm() {
    return guarded(L"Error while locating the most appropriate JVM.", Messages::Shown, [&] {
        JVMCandidate configured;
        if (getJvmFromCustomJvmPath(configured)) return keep(configured);
        if (getJvmFromCustomJavaHome(configured)) return keep(configured);

        std::vector<JVMCandidate> candidates;
        locateJvms(candidates);
        separateClientAndServerJvms(candidates);
        determineVersions(candidates);
        removeUnacceptableVersions(candidates);
        if (candidates.empty()) throw LauncherError(L"No acceptable JVMs were found.");

        const JVMCandidate* best = &candidates.front();
        for (const JVMCandidate& candidate : candidates)
            if (candidate.getComparableVersion() > best->getComparableVersion()) best = &candidate;
        return keep(*best);
    });
}

bool JVMSelector::getJvmFromCustomJvmPath(JVMCandidate& result) {
    return guarded(L"Error while getting the JVM from the custom jvm path setting.", Messages::Shown, [&] {
        const std::wstring& path = m_properties.getCustomJvmPath();
        if (path.empty()) return false;
        if (!platform::pathExists(path)) throw LauncherError(L"This JVM file could not be found: " + path);
        result = JVMCandidate();
        result.setJvmPath(path);
        return true;
    });
}

bool JVMSelector::getJvmFromCustomJavaHome(JVMCandidate& result) {
    return guarded(L"Error while getting the JVM from the custom Java path setting.", Messages::Shown, [&] {
        const std::wstring& home = m_properties.getCustomJavaHomePath();
        if (home.empty()) return false;
        const std::wstring& setting = m_properties.getCustomBinJvmDir();
        if (setting == settings::kRequireServer) {
            if (getJvmFromJavaHomeAndType(home, settings::kServer, result)) return true;
            throw LauncherError(L"The server JVM could not be found for Java home: " + home);
        }
        if (setting == settings::kRequireClient) {
            if (getJvmFromJavaHomeAndType(home, settings::kClient, result)) return true;
            throw LauncherError(L"The client JVM could not be found for Java home: " + home);
        }
        const bool serverFirst = setting == settings::kPreferServer;
        const std::wstring& first = serverFirst ? settings::kServer : settings::kClient;
        const std::wstring& second = serverFirst ? settings::kClient : settings::kServer;
        if (getJvmFromJavaHomeAndType(home, first, result) || getJvmFromJavaHomeAndType(home, second, result))
            return true;
        throw LauncherError(L"A JVM could not be found for Java home: " + home);
    });
}

bool JVMSelector::getJvmFromJavaHomeAndType(const std::wstring& home, const std::wstring& type, JVMCandidate& result) {
    return guarded(L"Error while getting the JVM from the Java home path and JVM type.", Messages::NotShown, [&] {
        for (const jvmlayout::HomeLayout& layout : jvmlayout::homeLayouts()) {
            const std::wstring path = jvmlayout::jvmLibraryIn(home + layout.libraryFolder, type);
            if (platform::pathExists(path)) {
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
        for (const RegistrySource& source : kRegistrySources) {
            if (source.developmentKit) registry.collectSdkJvms(candidates, source.keyPath);
            else registry.collectJreJvms(candidates, source.keyPath);
        }
    });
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
                servers.push_back(clone);
            }
            if (client || server) {
                const std::wstring& type = client ? settings::kClient : settings::kServer;
                candidate.setBinJvmDir(type);
                candidate.setJvmPath(candidate.getJvmDllPath(type));
                kept.push_back(candidate);
            }
        }
        candidates.assign(kept.rbegin(), kept.rend());
        candidates.insert(candidates.end(), servers.begin(), servers.end());
    });
}

void JVMSelector::determineVersions(std::vector<JVMCandidate>& candidates) {
    guarded(L"Error while determining versions of the JVMs.", Messages::NotShown, [&] {
        const std::wstring& bundle = m_properties.getJavaBundle();
        const std::wstring& jvmDir = m_properties.getCustomBinJvmDir();
        bool bundleFirst;
        if (bundle.empty()) bundleFirst = jvmDir.empty();
        else if (m_properties.isJavaBundleRequired()) bundleFirst = true;
        else if (m_properties.isJavaBundlePreferred()) bundleFirst = !m_properties.isBinJvmDirRequired();
        else bundleFirst = false;

        for (JVMCandidate& candidate : candidates) {
            if (!m_properties.isWithinMinJavaVersion(candidate.getVersion())) candidate.setAcceptable(false);
            else if (!m_properties.isWithinMaxJavaVersion(candidate.getVersion())) candidate.setAcceptable(false);
            candidate.setComparableVersion(getComparableVersion(candidate.getVersion()));
            if (bundleFirst) {
                candidate.adjustComparableVersionForBundle(bundle);
                candidate.adjustComparableVersionForJvmDir(jvmDir);
            } else {
                candidate.adjustComparableVersionForJvmDir(jvmDir);
                candidate.adjustComparableVersionForBundle(bundle);
            }
        }
    });
}

void JVMSelector::removeUnacceptableVersions(std::vector<JVMCandidate>& candidates) {
    guarded(L"Error while removing unacceptable versions of the JVM.", Messages::NotShown, [&] {
        std::vector<JVMCandidate> acceptable;
        for (const JVMCandidate& candidate : candidates)
            if (candidate.isAcceptable()) acceptable.push_back(candidate);
        candidates.swap(acceptable);
    });
}

}  // namespace tovik
