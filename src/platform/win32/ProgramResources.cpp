// The running program's own resources, found by the system's resource lookup.
#include <windows.h>

#include "platform/Process.h"
#include "platform/win32/LongPaths.h"

namespace tovik::platform {

bool programResource(std::uint16_t type, const std::wstring& name, std::string& bytes) {
    bytes.clear();
    if (name.empty() || win32::hasNul(name)) return false;
    // The program's own module; its handle is not counted and needs no release,
    // nor does a resource loaded from it (it is part of the mapped image).
    HMODULE self = GetModuleHandleW(nullptr);
    HRSRC found = FindResourceW(self, name.c_str(), MAKEINTRESOURCEW(type));
    if (!found) return false;
    const DWORD size = SizeofResource(self, found);
    HGLOBAL loaded = LoadResource(self, found);
    if (!loaded) return false;
    const void* data = LockResource(loaded);
    if (!data && size != 0) return false;
    bytes.assign(static_cast<const char*>(data), size);
    return true;
}

}  // namespace tovik::platform
