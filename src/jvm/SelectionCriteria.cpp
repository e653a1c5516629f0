/*
 * Answers the selection's questions about the criteria: whether the bundle and JVM-type settings
 * are preferences or requirements, and whether a version lies within the configured bounds.
 * Versions are compared through getComparableVersion inside guarded(), with its message not shown.
 */
#include "jvm/SelectionCriteria.h"

#include "base/Guard.h"
#include "jvm/ComparableVersion.h"
#include "jvm/JVMCandidate.h"

namespace tovik {

// An empty or unrecognised setting is neither preferred nor required.
bool SelectionCriteria::isJavaBundlePreferred() const {
    return javaBundle == settings::kPreferJre || javaBundle == settings::kPreferSdk;
}
bool SelectionCriteria::isJavaBundleRequired() const {
    return javaBundle == settings::kRequireJre || javaBundle == settings::kRequireSdk;
}
bool SelectionCriteria::isBinJvmDirRequired() const {
    return customBinJvmDir == settings::kRequireClient || customBinJvmDir == settings::kRequireServer;
}

bool SelectionCriteria::isWithinMinJavaVersion(const std::wstring& version) const {
    return isWithinMin(minJavaVersion, version);
}
bool SelectionCriteria::isWithinMaxJavaVersion(const std::wstring& version) const {
    return isWithinMax(maxJavaVersion, version);
}

bool SelectionCriteria::isWithinMax(const std::wstring& maximum, const std::wstring& version) {
    return guarded(L"Error checking if version is less than the max version.", Messages::NotShown, [&] {
        if (maximum.empty()) return true;
        // Equal versions pass: with maximum "17", version "17" is not greater and is accepted. The
        // empty check comes first, so an unset bound never parses the version.
        return !(getComparableVersion(version) > getComparableVersion(maximum));
    });
}

bool SelectionCriteria::isWithinMin(const std::wstring& minimum, const std::wstring& version) {
    return guarded(L"Error checking if version is greater than the min version.", Messages::NotShown, [&] {
        if (minimum.empty()) return true;
        return !(getComparableVersion(version) < getComparableVersion(minimum));
    });
}

}  // namespace tovik
