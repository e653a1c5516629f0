#include "jvm/JVMCandidate.h"

#include "jvm/JVMLayout.h"
#include "platform/DecimalText.h"
#include "platform/platform.h"
#include "base/Guard.h"
#include "base/LauncherError.h"

namespace tovik {
namespace {

// The suffix digit for a candidate's own value `own` under a setting, from the
// table: require_X, prefer_X, empty, prefer_Y, require_Y.
unsigned suffixDigit(const std::wstring& setting, const std::wstring& own, const std::wstring& first,
                     const std::wstring& second, bool& acceptable, const wchar_t* badSetting) {
    const bool isFirst = own == first;
    if (setting == L"require_" + first) {
        if (!isFirst) acceptable = false;
        return isFirst ? 3 : 0;
    }
    if (setting == L"prefer_" + first || setting.empty()) return isFirst ? 2 : 1;
    if (setting == L"prefer_" + second) return isFirst ? 1 : 2;
    if (setting == L"require_" + second) {
        if (isFirst) acceptable = false;
        return isFirst ? 0 : 3;
    }
    throw LauncherError(badSetting);
}

}  // namespace

std::wstring JVMCandidate::toString() const {
    return L"m_jvmPath=" + m_jvmPath + L",m_javaBundle=" + m_javaBundle + L",m_binJvmDir=" + m_binJvmDir +
           L",m_comparableVersion=" + m_comparableVersion + L",m_javaHomePath=" + m_javaHomePath +
           L",m_version=" + m_version + L",m_jrePath=" + m_jrePath +
           L",m_acceptable=" + (m_acceptable ? L"true" : L"false");
}

void JVMCandidate::adjustComparableVersionForBundle(const std::wstring& bundleSetting) {
    guarded(L"Error while adjusting the comparable Java version bundle.", Messages::Shown, [&] {
        if (m_javaBundle != settings::kSdk && m_javaBundle != settings::kJre)
            throw LauncherError(L"Java bundle must be set before adjusting comparable version");
        const unsigned digit = suffixDigit(bundleSetting, m_javaBundle, settings::kJre, settings::kSdk, m_acceptable,
                                           L"Desired Java bundle settings are not correct.");
        m_comparableVersion += L"B" + platform::decimalText(digit) + L".";
    });
}

void JVMCandidate::adjustComparableVersionForJvmDir(const std::wstring& jvmDirSetting) {
    guarded(L"Error while adjusting the comparable Java JVM directories.", Messages::Shown, [&] {
        if (m_binJvmDir != settings::kClient && m_binJvmDir != settings::kServer)
            throw LauncherError(L"Bin Jvm Dir must be set before adjusting the comparable version.");
        const unsigned digit = suffixDigit(jvmDirSetting, m_binJvmDir, settings::kClient, settings::kServer,
                                           m_acceptable, L"Desired JVM settings are not correct.");
        m_comparableVersion += L"D" + platform::decimalText(digit) + L".";
    });
}

const std::wstring& JVMCandidate::getJrePath() {
    return guarded(L"Error while getting the JRE path.", Messages::Shown, [&]() -> const std::wstring& {
        if (!m_jrePath.empty()) return m_jrePath;
        if (m_javaBundle != settings::kJre && m_javaBundle != settings::kSdk)
            throw LauncherError(L"Java home path must be determined before the JRE path can be determined.");
        const bool kit = m_javaBundle == settings::kSdk;
        if (m_searchAllLayouts) {
            // The first folder that holds a JVM of either type; the bundle's own
            // folder when none does.
            const std::vector<std::wstring> folders = jvmlayout::libraryFolderChoices(m_javaHomePath, kit);
            for (const std::wstring& folder : folders) {
                if (platform::existsLiterally(jvmlayout::jvmLibraryIn(folder, settings::kClient)) ||
                    platform::existsLiterally(jvmlayout::jvmLibraryIn(folder, settings::kServer))) {
                    m_jrePath = folder;
                    return m_jrePath;
                }
            }
            m_jrePath = folders.front();
            return m_jrePath;
        }
        m_jrePath = kit ? jvmlayout::kitLibraryFolder(m_javaHomePath) : jvmlayout::runtimeLibraryFolder(m_javaHomePath);
        return m_jrePath;
    });
}

std::wstring JVMCandidate::getJvmDllPath(const std::wstring& binJvmDir) {
    return guarded(L"Error while getting the jvm.dll path.", Messages::NotShown,
                   [&] { return jvmlayout::jvmLibraryIn(getJrePath(), binJvmDir); });
}

bool JVMCandidate::jvmDllExists(const std::wstring& binJvmDir) {
    return guarded(L"Error while testing if JVM.DLL exists.", Messages::NotShown,
                   [&] { return platform::existsLiterally(getJvmDllPath(binJvmDir)); });
}

JVMCandidate JVMCandidate::cloneInstallation() const {
    return guarded(nullptr, Messages::NotShown, [&] {
        JVMCandidate clone;
        clone.m_javaHomePath = m_javaHomePath;
        clone.m_javaBundle = m_javaBundle;
        clone.m_version = m_version;
        clone.m_searchAllLayouts = m_searchAllLayouts;
        return clone;
    });
}

}  // namespace tovik
