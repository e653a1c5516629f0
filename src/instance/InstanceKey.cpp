/*
 * Hashes the name's hand-off UTF-8 bytes with 64-bit FNV-1a and writes the result as sixteen
 * lowercase hex digits, most significant first, so equal names give equal keys.
 */
#include "instance/InstanceKey.h"

#include <cstdint>

#include "instance/HandOffMessage.h"

namespace tovik {

std::wstring instanceKey(const std::wstring& name) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const char byte : handOffUtf8(name)) {
        hash ^= static_cast<unsigned char>(byte);
        hash *= 0x100000001b3ull;
    }
    std::wstring key(16, L'0');
    for (int i = 15; i >= 0; --i, hash >>= 4) key[static_cast<std::size_t>(i)] = L"0123456789abcdef"[hash & 0xF];
    return key;
}

}  // namespace tovik
