// The user's settings folder on POSIX systems.
#include "platform/VmOptionFiles.h"

#include "platform/Process.h"

namespace tovik::platform {
namespace {

// An absolute path without its trailing separators ("/" stays "/").
bool absoluteFolder(const std::wstring& variable, std::wstring& folder) {
    if (!getEnvironment(variable, folder) || folder.empty() || folder[0] != L'/') return false;
    while (folder.size() > 1 && folder.back() == L'/') folder.pop_back();
    return true;
}

}  // namespace

std::wstring userSettingsFolder() {
    std::wstring folder;
    if (absoluteFolder(L"XDG_CONFIG_HOME", folder)) return folder;
    if (!absoluteFolder(L"HOME", folder)) return std::wstring();
    return (folder == L"/" ? std::wstring() : folder) + L"/.config";
}

}  // namespace tovik::platform
