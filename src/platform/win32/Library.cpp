#include <windows.h>

#include <vector>

#include "platform/DecimalText.h"
#include "platform/Libraries.h"
#include "platform/win32/Handles.h"
#include "platform/win32/LongPaths.h"
#include "platform/win32/SystemText.h"

namespace tovik::platform {
namespace {

// The system's text for an error of loading `path`. Some texts name the file
// by an insert ("%1 is not a valid Win32 application.", "Bad EXE format for
// %1."): the first insert is filled in with the path, any other one dropped,
// so that no placeholder reaches the user.
std::wstring systemMessage(DWORD code, const std::wstring& path) {
    const std::wstring raw = win32::systemMessageText(code);
    std::wstring message;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != L'%' || i + 1 >= raw.size() || raw[i + 1] < L'1' || raw[i + 1] > L'9') {
            message += raw[i];
            continue;
        }
        // An insert: "%" and a number of one or two digits, and perhaps a
        // format between exclamation marks ("%1!s!").
        std::size_t end = i + 2;
        if (end < raw.size() && raw[end] >= L'0' && raw[end] <= L'9') ++end;
        const bool first = end == i + 2 && raw[i + 1] == L'1';
        if (end < raw.size() && raw[end] == L'!') {
            const std::size_t close = raw.find(L'!', end + 1);
            if (close != std::wstring::npos) end = close + 1;
        }
        if (first) message += path;
        i = end - 1;
    }
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
        message.pop_back();
    return message;
}

}  // namespace

std::unique_ptr<Library> Library::load(const std::wstring& path, std::wstring& error) {
    HMODULE module = !win32::hasNul(path) ? LoadLibraryW(path.c_str()) : nullptr;
    if (!module) {
        const DWORD code = GetLastError();
        error = L"error " + decimalText(code);
        const std::wstring text = systemMessage(code, path);
        if (!text.empty()) error += L": " + text;
        return nullptr;
    }
    return std::unique_ptr<Library>(new Library(module));
}

Library::Library(void* handle) : m_handle(handle) {}

Library::~Library() {
    if (m_handle) FreeLibrary(static_cast<HMODULE>(m_handle));
}

void* Library::symbol(const char* name) const {
    if (!m_handle) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(m_handle), name));
}

void Library::release() { m_handle = nullptr; }

void addLibrarySearchDirectory(const std::wstring& dir) {
    if (dir.empty() || win32::hasNul(dir)) return;
    // The loader does not resolve a relative folder against the current
    // directory for us: give it the full path.
    const DWORD size = GetFullPathNameW(dir.c_str(), 0, nullptr, nullptr);
    if (size == 0) return;
    std::vector<wchar_t> full(size);
    if (GetFullPathNameW(dir.c_str(), size, full.data(), nullptr) == 0) return;
    SetDllDirectoryW(full.data());
}

std::wstring libraryMachine(const std::wstring& path) {
    if (win32::hasNul(path)) return std::wstring();
    win32::FileHandle file = win32::ownFile(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file || GetFileType(file.get()) != FILE_TYPE_DISK) return std::wstring();
    auto readAt = [&](LONG offset, void* into, DWORD size) {
        if (SetFilePointer(file.get(), offset, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) return false;
        DWORD count = 0;
        return ReadFile(file.get(), into, size, &count, nullptr) && count == size;
    };
    unsigned char dos[64];
    if (!readAt(0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z') return std::wstring();
    const LONG peOffset = static_cast<LONG>(dos[60] | (dos[61] << 8) | (dos[62] << 16) | (static_cast<unsigned>(dos[63]) << 24));
    unsigned char pe[6];
    if (peOffset < 0 || !readAt(peOffset, pe, sizeof pe) || pe[0] != 'P' || pe[1] != 'E' || pe[2] || pe[3])
        return std::wstring();
    switch (pe[4] | (pe[5] << 8)) {
        case IMAGE_FILE_MACHINE_I386: return L"i386";
        case IMAGE_FILE_MACHINE_AMD64: return L"amd64";
        case IMAGE_FILE_MACHINE_ARM64: return L"arm64";
        default: return L"machine " + decimalText(pe[4] | (pe[5] << 8));
    }
}

std::wstring ownMachine() {
#if defined(_M_ARM64) || defined(__aarch64__)
    return L"arm64";
#elif defined(_M_X64) || defined(__x86_64__)
    return L"amd64";
#elif defined(_M_IX86) || defined(__i386__)
    return L"i386";
#else
    return L"unknown";
#endif
}

}  // namespace tovik::platform
