// Reads the registry's records of installed Java runtimes and development kits
// (read only, under HKEY_LOCAL_MACHINE).
#pragma once

#include <string>
#include <vector>

#include "jvm/JVMCandidate.h"
#include "jvm/RegistrySource.h"

namespace tovik {

class WindowsRegistry {
public:
    virtual ~WindowsRegistry() = default;

    // One candidate, with the bundle "sdk" or "jre", per subkey of `keyPath` that
    // has a non-empty "JavaHome" value, appended in enumeration order.
    void collectSdkJvms(std::vector<JVMCandidate>& candidates, const std::wstring& keyPath);
    void collectJreJvms(std::vector<JVMCandidate>& candidates, const std::wstring& keyPath);
    // One candidate per installation that `source` records, appended in
    // enumeration order.
    void collectJvms(std::vector<JVMCandidate>& candidates, const RegistrySource& source);
    // The value's text, or empty when the key or value cannot be read.
    std::wstring readStringValue(const std::wstring& subkeyPath, const std::wstring& valueName);

private:
    void collect(std::vector<JVMCandidate>& candidates, const RegistrySource& source);
    std::wstring versionOf(const RegistrySource& source, const std::wstring& subkeyPath, const std::wstring& name);
};

}  // namespace tovik
