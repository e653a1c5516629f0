// Little-endian numbers written into bytes, as every structure of a Windows
// program, icon and resource stores them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tovik::pack {

// Overwrites the bytes at `offset`, which the caller has made sure exist.
inline void putU16(std::string& bytes, std::size_t offset, std::uint16_t value) {
    bytes[offset] = static_cast<char>(value & 0xFF);
    bytes[offset + 1] = static_cast<char>(value >> 8);
}

inline void putU32(std::string& bytes, std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

inline void appendU16(std::string& bytes, std::uint16_t value) {
    bytes += static_cast<char>(value & 0xFF);
    bytes += static_cast<char>(value >> 8);
}

inline void appendU32(std::string& bytes, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Zero bytes up to the next multiple of `alignment` (a power of two).
inline void padTo(std::string& bytes, std::size_t alignment) {
    bytes.resize((bytes.size() + alignment - 1) & ~(alignment - 1), '\0');
}

// `value` rounded up to a multiple of `alignment` (a power of two), in 64 bits
// so that no sum of 32-bit fields wraps.
inline std::uint64_t alignUp(std::uint64_t value, std::uint64_t alignment) {
    return (value + alignment - 1) & ~(alignment - 1);
}

}  // namespace tovik::pack
