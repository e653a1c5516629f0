// The user's settings folder on Windows.
#include <windows.h>
#include <shlobj.h>

#include "platform/VmOptionFiles.h"
#include "platform/Process.h"

namespace tovik::platform {
namespace {

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

}  // namespace

std::wstring userSettingsFolder() {
    // The variable first, as the user's programs see it; the shell's answer
    // where it is missing.
    std::wstring folder;
    if (!getEnvironment(L"APPDATA", folder) || folder.empty()) {
        wchar_t buffer[MAX_PATH] = {};
        if (SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, buffer) != S_OK) return std::wstring();
        folder = buffer;
    }
    // "C:\" keeps its separator.
    while (folder.size() > 3 && isSeparator(folder.back())) folder.pop_back();
    return folder;
}

}  // namespace tovik::platform
