#include "jvm/JVMCandidate.h"

#include "base/Guard.h"
#include "base/LauncherError.h"
#include "jvm/JVMLayout.h"
#include "platform/DecimalText.h"
#include "platform/Files.h"

namespace tovik {
namespace {

// The words of one setting, for its two values X and Y: X itself, then
// require_X, prefer_X, prefer_Y, require_Y.
struct SettingWords {
    std::wstring_view first, requireFirst, preferFirst, preferSecond, requireSecond;
};
constexpr SettingWords kBundleWords{settings::kJre, settings::kRequireJre, settings::kPreferJre, settings::kPreferSdk,
                                    settings::kRequireSdk};
constexpr SettingWords kJvmDirWords{settings::kClient, settings::kRequireClient, settings::kPreferClient,
                                    settings::kPreferServer, settings::kRequireServer};

// The suffix digit for a candidate's own value `own` under a setting, from the
// table: require_X, prefer_X, empty, prefer_Y, require_Y.
unsigned suffixDigit(const std::wstring& setting, const std::wstring& own, const SettingWords& words,
                     bool& acceptable, const wchar_t* badSetting) {
    const bool isFirst = own == words.first;
    if (setting == words.requireFirst) {
        if (!isFirst) acceptable = false;
        return isFirst ? 3 : 0;
    }
    if (setting == words.preferFirst || setting.empty()) return isFirst ? 2 : 1;
    if (setting == words.preferSecond) return isFirst ? 1 : 2;
    if (setting == words.requireSecond) {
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
        const unsigned digit = suffixDigit(bundleSetting, m_javaBundle, kBundleWords, m_acceptable,
                                           L"Desired Java bundle settings are not correct.");
        m_comparableVersion += L"B" + platform::decimalText(digit) + L".";
    });
}

void JVMCandidate::adjustComparableVersionForJvmDir(const std::wstring& jvmDirSetting) {
    guarded(L"Error while adjusting the comparable Java JVM directories.", Messages::Shown, [&] {
        if (m_binJvmDir != settings::kClient && m_binJvmDir != settings::kServer)
            throw LauncherError(L"Bin Jvm Dir must be set before adjusting the comparable version.");
        const unsigned digit = suffixDigit(jvmDirSetting, m_binJvmDir, kJvmDirWords, m_acceptable,
                                           L"Desired JVM settings are not correct.");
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

std::wstring JVMCandidate::getJvmDllPath(std::wstring_view binJvmDir) {
    return guarded(L"Error while getting the jvm.dll path.", Messages::NotShown,
                   [&] { return jvmlayout::jvmLibraryIn(getJrePath(), binJvmDir); });
}

bool JVMCandidate::jvmDllExists(std::wstring_view binJvmDir) {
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
