/*
 * Writes and reads the 32-byte record that tells where the jar lies inside the program. record()
 * lays out the marker, the format, a zero, the offset and the length, all little-endian; read()
 * checks that same layout and the bounds before it builds an EmbeddedJar.
 */
#include "config/EmbeddedJar.h"

namespace tovik {
namespace {

constexpr std::string_view kMarker = "TOVIKJAR";
constexpr std::uint32_t kFormat = 1;

void appendLittleEndian(std::string& bytes, std::uint64_t value, std::size_t size) {
    // Lowest byte first: the value 0x0102 with size 4 gives the bytes 02 01 00 00.
    for (std::size_t i = 0; i < size; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint64_t littleEndian(std::string_view bytes, std::size_t at, std::size_t size) {
    std::uint64_t value = 0;
    // Walks from the last byte down, so the bytes 02 01 00 00 give 0x0102 again.
    for (std::size_t i = size; i-- > 0;) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

}  // namespace

std::string EmbeddedJar::record() const {
    std::string bytes(kMarker);
    appendLittleEndian(bytes, kFormat, 4);
    appendLittleEndian(bytes, 0, 4);
    appendLittleEndian(bytes, m_offset, 8);
    appendLittleEndian(bytes, m_length, 8);
    return bytes;
}

bool EmbeddedJar::read(std::string_view bytes, EmbeddedJar& jar) {
    if (bytes.size() != kRecordSize || bytes.substr(0, kMarker.size()) != kMarker) return false;
    // Bytes 8 to 15 must hold the format and the zero exactly as record() writes them.
    if (littleEndian(bytes, 8, 4) != kFormat || littleEndian(bytes, 12, 4) != 0) return false;
    const std::uint64_t offset = littleEndian(bytes, 16, 8);
    const std::uint64_t length = littleEndian(bytes, 24, 8);
    // The last check rejects any offset plus length that would wrap past 64 bits; a zero length is
    // rejected too.
    if (length == 0 || length > kMaxLength || offset > UINT64_MAX - length) return false;
    jar = EmbeddedJar(offset, length);
    return true;
}

}  // namespace tovik
