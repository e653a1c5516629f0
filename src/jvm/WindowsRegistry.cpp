/*
 * Turns one RegistrySource row into JVM candidates. collect() lists the row's subkeys, versionOf()
 * takes each one's version from its name or the vendor's version values, and readStringValue()
 * reads its Java home; a subkey lacking either is skipped. collectJvms() wraps the work in
 * guarded() with a shown message. A failure therefore ends that row's scan, while candidates
 * already appended stay in the vector.
 */
#include "jvm/WindowsRegistry.h"

#include "base/Guard.h"
#include "base/TextReaders.h"
#include "platform/DecimalText.h"
#include "platform/Registry.h"

namespace tovik {
namespace {
constexpr const wchar_t* kRegistryError = L"Error getting JVM paths from registry.";

// The version part of a vendor's subkey name ("zulu-17-jre" → "17"), or empty
// when the name has not the row's shape.
std::wstring versionInName(const RegistrySource& source, const std::wstring& name) {
    // namePrefix is dereferenced here, so this is called only for rows that have one.
    const std::wstring prefix = source.namePrefix;
    const std::wstring suffix = source.nameSuffix ? source.nameSuffix : L"";
    // The middle must be non-empty. With Zulu's kit row (suffix ""), "zulu-17-jre" leaves
    // "17-jre", whose '-' rejects it, so a runtime's key never becomes a kit candidate. The
    // runtime row (suffix "-jre") yields "17" from the same name.
    if (name.size() <= prefix.size() + suffix.size() || !startsWith(name, prefix) || !endsWith(name, suffix))
        return std::wstring();
    const std::wstring middle = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    for (wchar_t c : middle)
        if (!(c >= L'0' && c <= L'9') && c != L'.') return std::wstring();
    return middle;
}

}  // namespace

void WindowsRegistry::collectJvms(std::vector<JVMCandidate>& candidates, const RegistrySource& source) {
    guarded(kRegistryError, Messages::Shown, [&] { collect(candidates, source); });
}

void WindowsRegistry::collect(std::vector<JVMCandidate>& candidates, const RegistrySource& source) {
    const std::wstring keyPath = source.keyPath;
    for (const std::wstring& name : platform::registry().subkeyNames(keyPath)) {
        if (name.empty()) continue;
        const std::wstring subkeyPath = keyPath + L"\\" + name;
        const std::wstring version = versionOf(source, subkeyPath, name);
        if (version.empty()) continue;
        // valueSubkey is appended as it is, so it carries its own leading backslash, or is empty
        // to mean the subkey itself.
        const std::wstring home = readStringValue(subkeyPath + source.valueSubkey, source.homeValue);
        if (home.empty()) continue;
        JVMCandidate candidate;
        candidate.setJavaBundle(source.bundle);
        candidate.setJavaHomePath(home);
        candidate.setVersion(version);
        candidate.setSearchAllLayouts(source.kitMayLackJre);
        candidates.push_back(candidate);
    }
}

// The subkey's name for the JavaSoft and MSI rows. For the vendors' own keys,
// "MajorVersion", "MinorVersion" and "BuildNumber" (numbers or texts) when the
// first is there, else the number in the name.
std::wstring WindowsRegistry::versionOf(const RegistrySource& source, const std::wstring& subkeyPath,
                                        const std::wstring& name) {
    // Rows without a name pattern take the subkey's name as the version unchanged.
    if (!source.namePrefix) return name;
    const std::wstring fromName = versionInName(source, name);
    if (fromName.empty() || !source.versionValues) return fromName;
    auto part = [&](const wchar_t* valueName, std::wstring& text) {
        std::uint32_t number = 0;
        if (platform::registry().readNumber(subkeyPath, valueName, number)) {
            text = platform::decimalText(number);
            return true;
        }
        // A value stored as a number is preferred; a string value counts only when it is
        // non-empty.
        return platform::registry().readString(subkeyPath, valueName, text) && !text.empty();
    };
    std::wstring major, minor, build;
    if (!part(L"MajorVersion", major)) return fromName;
    if (!part(L"MinorVersion", minor)) minor = L"0";
    if (!part(L"BuildNumber", build)) build = L"0";
    // MajorVersion 17, no MinorVersion and BuildNumber "5" give "17.0.5". Without MajorVersion,
    // the number from the name is used.
    return major + L"." + minor + L"." + build;
}

std::wstring WindowsRegistry::readStringValue(const std::wstring& subkeyPath, const std::wstring& valueName) {
    return guarded(kRegistryError, Messages::Shown, [&] {
        std::wstring value;
        // Cleared on failure so that whatever the read left in `value` is never returned.
        if (!platform::registry().readString(subkeyPath, valueName, value)) value.clear();
        return value;
    });
}

}  // namespace tovik
