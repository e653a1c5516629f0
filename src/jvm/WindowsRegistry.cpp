#include "jvm/WindowsRegistry.h"

#include "platform/platform.h"
#include "startup/Guard.h"

namespace tovik {
namespace {
constexpr const wchar_t* kRegistryError = L"Error getting JVM paths from registry.";
}

void WindowsRegistry::collectSdkJvms(std::vector<JVMCandidate>& candidates, const std::wstring& keyPath) {
    guarded(kRegistryError, Messages::Shown, [&] { collect(candidates, keyPath, settings::kSdk); });
}

void WindowsRegistry::collectJreJvms(std::vector<JVMCandidate>& candidates, const std::wstring& keyPath) {
    guarded(kRegistryError, Messages::Shown, [&] { collect(candidates, keyPath, settings::kJre); });
}

void WindowsRegistry::collect(std::vector<JVMCandidate>& candidates, const std::wstring& keyPath,
                              const std::wstring& bundle) {
    for (const std::wstring& name : platform::registry().subkeyNames(keyPath)) {
        if (name.empty()) continue;
        const std::wstring home = readStringValue(keyPath + L"\\" + name, L"JavaHome");
        if (home.empty()) continue;
        JVMCandidate candidate;
        candidate.setJavaBundle(bundle);
        candidate.setJavaHomePath(home);
        candidate.setVersion(name);
        candidates.push_back(candidate);
    }
}

std::wstring WindowsRegistry::readStringValue(const std::wstring& subkeyPath, const std::wstring& valueName) {
    return guarded(kRegistryError, Messages::Shown, [&] {
        std::wstring value;
        if (!platform::registry().readString(subkeyPath, valueName, value)) value.clear();
        return value;
    });
}

}  // namespace tovik
