// Text between the system and the launcher: wide text in a code page, and
// the system's own text for an error code.
#pragma once

#include <windows.h>

#include <string>

#include "platform/win32/Handles.h"

namespace tovik::platform::win32 {

// `text` in the code page; false (and no bytes) when it cannot be converted.
inline bool inCodePage(UINT codePage, const std::wstring& text, std::string& bytes) {
    bytes.clear();
    if (text.empty()) return true;
    if (text.size() + 1 > 0x3FFFFFFF) return false;
    const int size = static_cast<int>(text.size());
    const int needed = WideCharToMultiByte(codePage, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return false;
    bytes.resize(static_cast<std::size_t>(needed));
    if (WideCharToMultiByte(codePage, 0, text.data(), size, &bytes[0], needed, nullptr, nullptr) != needed) {
        bytes.clear();
        return false;
    }
    return true;
}

// The system's message for the error code as it stands, inserts and line
// break included; empty when there is none.
inline std::wstring systemMessageText(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
        reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    LocalMemory owned(buffer);
    return length && buffer ? std::wstring(buffer, length) : std::wstring();
}

}  // namespace tovik::platform::win32
