// Background processes on Windows: no console and no window, no inherited
// handles, in a process group of their own. The launch starts one only for
// the AOT cache, which the Windows programs do not use (their JVM's output
// cannot be filtered: see JvmOutput.cpp); the tests run it all the same, so
// that it works when they do.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Process.h"
#include "platform/win32/Handles.h"

namespace tovik::platform {
namespace {

bool sameName(const wchar_t* entry, const std::wstring& name) {
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (entry[i] == L'\0') return false;
        if (towupper(entry[i]) != towupper(name[i])) return false;
    }
    return entry[name.size()] == L'=';
}

struct EnvironmentStringsFree {
    void operator()(wchar_t* block) const { FreeEnvironmentStringsW(block); }
};

// The launcher's environment with `variable` set to `value`.
std::vector<wchar_t> environmentWith(const std::wstring& variable, const std::wstring& value) {
    std::vector<wchar_t> block;
    std::unique_ptr<wchar_t, EnvironmentStringsFree> current(GetEnvironmentStringsW());
    for (const wchar_t* entry = current.get(); entry && *entry; entry += wcslen(entry) + 1) {
        if (sameName(entry, variable)) continue;
        block.insert(block.end(), entry, entry + wcslen(entry) + 1);
    }
    const std::wstring added = variable + L"=" + value;
    block.insert(block.end(), added.begin(), added.end());
    block.push_back(L'\0');
    block.push_back(L'\0');
    return block;
}

// Starts the process; its handle, or null.
win32::FileHandle start(const std::wstring& program, const std::vector<std::wstring>& arguments,
                        const std::wstring& variable, const std::wstring& value) {
    std::wstring line = quoteArgument(program);
    for (const std::wstring& argument : arguments) line += L" " + quoteArgument(argument);
    if (line.find(L'\0') != std::wstring::npos || program.find(L'\0') != std::wstring::npos) return nullptr;
    std::vector<wchar_t> mutableLine(line.begin(), line.end());
    mutableLine.push_back(L'\0');
    std::vector<wchar_t> environment = environmentWith(variable, value);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(program.c_str(), mutableLine.data(), nullptr, nullptr, FALSE,
                        CREATE_UNICODE_ENVIRONMENT | DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP, environment.data(),
                        nullptr, &startup, &info))
        return nullptr;
    win32::FileHandle thread = win32::ownFile(info.hThread);
    return win32::ownFile(info.hProcess);
}

}  // namespace

bool startBackgroundProcess(const std::wstring& program, const std::vector<std::wstring>& arguments,
                            const std::wstring& variable, const std::wstring& value) {
    return start(program, arguments, variable, value) != nullptr;
}

int runBackgroundProcess(const std::wstring& program, const std::vector<std::wstring>& arguments,
                         const std::wstring& variable, const std::wstring& value) {
    win32::FileHandle process = start(program, arguments, variable, value);
    if (!process || WaitForSingleObject(process.get(), INFINITE) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    if (!GetExitCodeProcess(process.get(), &code)) return -1;
    return static_cast<int>(code);
}

}  // namespace tovik::platform
