// Reads the registry's records of installed Java runtimes and development kits
// (read only, under HKEY_LOCAL_MACHINE), through platform::registry(): every
// build has one, and the Linux build's is empty.
#pragma once

#include <string>
#include <vector>

#include "jvm/JVMCandidate.h"
#include "jvm/RegistrySource.h"

namespace tovik {

class WindowsRegistry {
public:
    virtual ~WindowsRegistry() = default;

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
