// Numbers as hexadecimal text for messages about file structures ("0x1A0").
#pragma once

#include <cstdint>
#include <string>

namespace tovik::pack {

inline std::wstring hexText(std::uint64_t value) {
    const wchar_t* digits = L"0123456789ABCDEF";
    std::wstring text;
    do {
        text.insert(text.begin(), digits[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    return L"0x" + text;
}

}  // namespace tovik::pack
