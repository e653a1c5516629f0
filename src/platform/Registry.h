// The registry, read only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tovik::platform {

// Read-only view of HKEY_LOCAL_MACHINE. Tests replace it; the Linux build has no
// registry and sees an empty one.
class Registry {
public:
    virtual ~Registry();
    // Names of the subkeys of `path`, in enumeration order, stopping at the first
    // index that cannot be read. Empty when the key cannot be opened.
    virtual std::vector<std::wstring> subkeyNames(const std::wstring& path);
    // The text of a value up to its first NUL; false when the key or value is
    // missing, or the data is longer than 259 characters.
    virtual bool readString(const std::wstring& path, const std::wstring& valueName, std::wstring& value);
    // A 32-bit number value (REG_DWORD); false when the key or value is missing
    // or the value is of another type.
    virtual bool readNumber(const std::wstring& path, const std::wstring& valueName, std::uint32_t& value);
};
Registry& registry();
void setRegistry(Registry* replacement);  // nullptr restores the system's

}  // namespace tovik::platform
