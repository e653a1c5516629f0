// Small texts of the cache's file names and key: hexadecimal and decimal
// numbers, paths compared as the file system compares them.
#pragma once

#include <cstdint>
#include <string>

#include "base/TextReaders.h"
#include "platform/Files.h"

namespace tovik::cachetext {

inline bool isHexDigit(wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'); }
inline bool isDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// `digits` lower-case hexadecimal digits of the value's low bits.
inline std::wstring hexText(std::uint64_t value, int digits) {
    static const wchar_t kDigits[] = L"0123456789abcdef";
    std::wstring text(static_cast<std::size_t>(digits), L'0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4) text[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
    return text;
}

// Digits only, no overflow; false otherwise.
inline bool readNumber(const std::wstring& text, std::uint64_t& value) {
    if (text.empty() || text.size() > 19) return false;
    value = 0;
    for (wchar_t c : text) {
        if (!isDigit(c)) return false;
        value = value * 10 + static_cast<std::uint64_t>(c - L'0');
    }
    return true;
}

// Paths as keys: in lower case where file names ignore case.
inline std::wstring pathKey(const std::wstring& path) {
    return platform::kPathsIgnoreCase ? toLowerAscii(path) : path;
}

}  // namespace tovik::cachetext
