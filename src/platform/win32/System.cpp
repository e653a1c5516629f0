#include <windows.h>
#include <shellapi.h>

#include <atomic>

#include <cstdlib>

#include "platform/Console.h"
#include "platform/Desktop.h"
#include "platform/ErrorSink.h"
#include "platform/Memory.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "platform/win32/Handles.h"
#include "platform/win32/SystemText.h"

namespace tovik::platform {

MemoryStatus MemoryInfo::status() {
    MemoryStatus status;
    MEMORYSTATUSEX memory;
    memory.dwLength = sizeof memory;
    if (GlobalMemoryStatusEx(&memory)) {
        status.totalPhysicalBytes = memory.ullTotalPhys;
        status.availablePhysicalBytes = memory.ullAvailPhys;
    }
    return status;
}

std::uint64_t MemoryInfo::largestFreeRegionKb() {
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const auto top = reinterpret_cast<std::uintptr_t>(system.lpMaximumApplicationAddress);
    std::uintptr_t address = 0;
    std::uint64_t best = 0;
    while (address < top) {
        MEMORY_BASIC_INFORMATION region;
        if (VirtualQuery(reinterpret_cast<LPCVOID>(address), &region, sizeof region) == 0) {
            address += system.dwPageSize;
            continue;
        }
        if (region.State == MEM_FREE && (region.RegionSize >> 10) > best) best = region.RegionSize >> 10;
        if (region.RegionSize == 0) break;
        const std::uintptr_t next = address + region.RegionSize;
        if (next <= address) break;
        address = next;
    }
    return best;
}

std::vector<std::wstring> Registry::subkeyNames(const std::wstring& path) {
    std::vector<std::wstring> names;
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return names;
    win32::RegistryKey key(opened);
    for (DWORD index = 0;; ++index) {
        wchar_t name[MAX_PATH];
        DWORD capacity = MAX_PATH;
        if (RegEnumKeyExW(key.get(), index, name, &capacity, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.emplace_back(name, capacity < MAX_PATH ? capacity : MAX_PATH - 1);
    }
    return names;
}

bool Registry::readString(const std::wstring& path, const std::wstring& valueName, std::wstring& value) {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
    win32::RegistryKey key(opened);
    // The size as stored first: the reading call may add a terminator of its own
    // to text that was stored without one.
    DWORD type = 0;
    DWORD stored = 0;
    if (RegQueryValueExW(key.get(), valueName.c_str(), nullptr, &type, nullptr, &stored) != ERROR_SUCCESS) return false;
    // Only text values name a folder; other types give nothing.
    if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
    wchar_t buffer[MAX_PATH];
    DWORD bytes = sizeof buffer;
    if (stored > bytes ||
        RegQueryValueExW(key.get(), valueName.c_str(), nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &bytes) !=
            ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return false;
    // The text runs to its first NUL, which must lie within the data as stored:
    // data without its terminator was not written by an installer and is not
    // trusted (nor read past).
    const std::size_t characters = (stored < bytes ? stored : bytes) / sizeof(wchar_t);
    std::size_t length = 0;
    while (length < characters && buffer[length] != L'\0') ++length;
    if (length == characters || length > MAX_PATH - 1) return false;
    value.assign(buffer, length);
    return true;
}

bool Registry::readNumber(const std::wstring& path, const std::wstring& valueName, std::uint32_t& value) {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
    win32::RegistryKey key(opened);
    DWORD number = 0;
    DWORD type = 0;
    DWORD bytes = sizeof number;
    if (RegQueryValueExW(key.get(), valueName.c_str(), nullptr, &type, reinterpret_cast<LPBYTE>(&number), &bytes) !=
            ERROR_SUCCESS ||
        type != REG_DWORD || bytes != sizeof number)
        return false;
    value = number;
    return true;
}

void ErrorSink::show(const std::wstring& caption, const std::wstring& text, const std::wstring& link) {
    if (link.empty()) desktop().showWarning(caption, text);
    else if (desktop().askYesNo(caption, linkQuestion(text, link))) desktop().openInBrowser(link);
}

void Desktop::showWarning(const std::wstring& caption, const std::wstring& text) {
    MessageBoxW(nullptr, text.c_str(), caption.c_str(), MB_OK | MB_ICONWARNING);
}

bool Desktop::askYesNo(const std::wstring& caption, const std::wstring& text) {
    return MessageBoxW(nullptr, text.c_str(), caption.c_str(), MB_YESNO | MB_ICONWARNING) == IDYES;
}

bool Desktop::openInBrowser(const std::wstring& url) {
    // The shell's "open" of an address starts the default browser; it answers
    // more than 32 when it did.
    const HINSTANCE result = ShellExecuteW(nullptr, L"open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR>(result) > 32;
}

void Desktop::allowForeground(unsigned long processId) {
    AllowSetForegroundWindow(processId != 0 ? processId : ASFW_ANY);
}

namespace {

// The first visible top-level window of this process that no other window owns.
BOOL CALLBACK findOwnWindow(HWND window, LPARAM found) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != GetCurrentProcessId() || !IsWindowVisible(window) || GetWindow(window, GW_OWNER) != nullptr)
        return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

}  // namespace

void Desktop::bringWindowForward() {
    HWND window = nullptr;
    EnumWindows(&findOwnWindow, reinterpret_cast<LPARAM>(&window));
    if (!window) return;
    if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
    SetForegroundWindow(window);
}

void ErrorSink::end() { std::exit(1); }

PlaceholderWindow::PlaceholderWindow() {
    m_handle = CreateWindowExW(WS_EX_TOOLWINDOW, L"EDIT", L"TovikDummy", WS_POPUP | WS_VISIBLE | WS_DISABLED, 0, 0, 0,
                               0, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

PlaceholderWindow::~PlaceholderWindow() { destroy(); }

bool PlaceholderWindow::exists() const { return m_handle != nullptr; }

void PlaceholderWindow::destroy() {
    if (m_handle) DestroyWindow(static_cast<HWND>(m_handle));
    m_handle = nullptr;
}

// The process's ANSI code page, as the JVM reads its options and the splash
// library its file names (GetACP): the same as the thread's unless a thread
// changed its locale, and UTF-8 in a program whose manifest asks for it
// (tovik-pack --utf8), also on threads that Windows or Wine start with
// another locale.
bool toNarrow(const std::wstring& text, std::string& narrow) { return win32::inCodePage(CP_ACP, text, narrow); }

std::wstring fromNarrow(const std::string& narrow) {
    if (narrow.empty()) return std::wstring();
    const int size = static_cast<int>(narrow.size());
    const int needed = MultiByteToWideChar(CP_ACP, 0, narrow.data(), size, nullptr, 0);
    if (needed <= 0) return std::wstring();
    std::wstring wide(static_cast<std::size_t>(needed), L'\0');
    MultiByteToWideChar(CP_ACP, 0, narrow.data(), size, &wide[0], needed);
    return wide;
}

std::u16string toUtf16(const std::wstring& text) { return std::u16string(text.begin(), text.end()); }

namespace {

// The system calls a HandlerRoutine with the WINAPI convention, which on 32-bit
// Windows is not the convention of the launcher's own functions: the handler
// is reached through this routine of the right kind.
std::atomic<ConsoleHandler> s_consoleHandler{nullptr};

ConsoleEvent eventOf(DWORD code) {
    switch (code) {
        case CTRL_C_EVENT: return ConsoleEvent::Interrupt;
        case CTRL_BREAK_EVENT: return ConsoleEvent::Break;
        case CTRL_CLOSE_EVENT: return ConsoleEvent::Close;
        case CTRL_LOGOFF_EVENT: return ConsoleEvent::Logoff;
        case CTRL_SHUTDOWN_EVENT: return ConsoleEvent::Shutdown;
        default: return ConsoleEvent::Other;
    }
}

BOOL WINAPI consoleRoutine(DWORD eventCode) {
    const ConsoleHandler handler = s_consoleHandler.load();
    return handler && handler(eventOf(eventCode)) ? TRUE : FALSE;
}

}  // namespace

ConsoleHandlerScope::ConsoleHandlerScope(ConsoleHandler handler) {
    s_consoleHandler.store(handler);
    m_installed = SetConsoleCtrlHandler(consoleRoutine, TRUE) != 0;
    if (!m_installed) s_consoleHandler.store(nullptr);
}

ConsoleHandlerScope::~ConsoleHandlerScope() {
    if (!m_installed) return;
    SetConsoleCtrlHandler(consoleRoutine, FALSE);
    s_consoleHandler.store(nullptr);
}

}  // namespace tovik::platform
