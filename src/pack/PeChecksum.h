// The checksum of a Windows program's optional header, as the system's own
// tools compute it: the file's 16-bit little-endian words added with the
// carry folded back in (the checksum field itself counted as zero; a last
// odd byte as a word of its own), then the file's length added.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tovik::pack {

std::uint32_t peChecksum(std::string_view bytes, std::size_t checksumOffset);

}  // namespace tovik::pack
