/*
 * Wraps the Windows calls the launcher makes about its own process: the executable's path, the
 * working folder, environment variables, its id and splitting a command line into arguments.
 * Failures give empty text or false, not an error code.
 */
#include <windows.h>
#include <shellapi.h>

#include <vector>

#include "platform/Process.h"
#include "platform/win32/LongPaths.h"

namespace tovik::platform {

std::wstring executablePath() {
    // Grow the buffer until the whole path fits: a launcher installed in a deep
    // folder must still find its ".lap" file.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        // A path that does not fit comes back cut, with a length equal to the buffer size, so only
        // a shorter length proves the whole path was read.
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return std::wstring();
        if (length < buffer.size()) return std::wstring(buffer.data(), length);
        if (buffer.size() >= 32768) return std::wstring(buffer.data(), length);
        buffer.resize(buffer.size() * 2);
    }
}

std::wstring currentDirectory() {
    const DWORD needed = GetCurrentDirectoryW(0, nullptr);
    if (needed == 0) return std::wstring();
    std::vector<wchar_t> buffer(needed + 1);
    const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
    // The first call counts the terminator and the second does not; a length as large as the
    // buffer means the folder changed between the calls.
    if (length == 0 || length >= buffer.size()) return std::wstring();
    return std::wstring(buffer.data(), length);
}

bool changeDirectory(const std::wstring& dir) { return SetCurrentDirectoryW(dir.c_str()) != 0; }

bool getEnvironment(const std::wstring& name, std::wstring& value) {
    if (win32::hasNul(name)) return false;
    // Cleared first, because an empty variable also gives 0 and only the last error tells it from
    // a missing one.
    SetLastError(ERROR_SUCCESS);
    const DWORD needed = GetEnvironmentVariableW(name.c_str(), nullptr, 0);
    if (needed == 0) {
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return false;
        value.clear();
        return GetLastError() == ERROR_SUCCESS;
    }
    std::vector<wchar_t> buffer(needed);
    const DWORD length = GetEnvironmentVariableW(name.c_str(), buffer.data(), needed);
    if (length >= needed) return false;
    value.assign(buffer.data(), length);
    return true;
}

unsigned long processId() { return GetCurrentProcessId(); }

std::vector<std::wstring> splitCommandLine(const std::wstring& tail) {
    std::vector<std::wstring> tokens;
    int count = 0;
    LPWSTR* list = CommandLineToArgvW(tail.c_str(), &count);
    if (!list) return tokens;
    for (int i = 0; i < count; ++i) tokens.emplace_back(list[i]);
    LocalFree(list);
    return tokens;
}

}  // namespace tovik::platform
