/*
 * Sums the file as little-endian 16-bit words, folding each carry back in, then adds the length;
 * for example the bytes 01 02 03 give 0x0201 + 0x0003 = 0x0204, plus 3 is 0x0207.
 */
#include "pack/PeChecksum.h"

namespace tovik::pack {

std::uint32_t peChecksum(std::string_view bytes, std::size_t checksumOffset) {
    // The four bytes of the field itself count as zero.
    auto byteAt = [&](std::size_t k) -> std::uint32_t {
        if (k >= bytes.size() || (k >= checksumOffset && k - checksumOffset < 4)) return 0;
        return static_cast<unsigned char>(bytes[k]);
    };
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        sum += byteAt(i) | (byteAt(i + 1) << 8);
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint32_t>(sum + bytes.size());
}

}  // namespace tovik::pack
