/*
 * Bounds-checked little-endian reads over borrowed bytes. Every accessor first calls require,
 * which throws a LauncherError naming the part, its count and offset, and the whole's size, so a
 * read never returns a value taken from outside the bytes. sub narrows the view and renames the
 * whole while keeping the same refusal.
 */
#include "pack/ByteView.h"

#include <utility>

#include "base/LauncherError.h"
#include "platform/DecimalText.h"

namespace tovik::pack {

ByteView::ByteView(std::string_view bytes, std::wstring refusal, std::wstring whole)
    : m_bytes(bytes), m_refusal(std::move(refusal)), m_whole(std::move(whole)) {}

// With 10 bytes, offset 8 and count 3 fail because 3 > 10 - 8; offset 11 fails before the
// subtraction could wrap.
bool ByteView::contains(std::uint64_t offset, std::uint64_t count) const {
    // Compared without a sum that could wrap.
    return offset <= m_bytes.size() && count <= m_bytes.size() - offset;
}

void ByteView::require(std::uint64_t offset, std::uint64_t count, const std::wstring& part) const {
    if (contains(offset, count)) return;
    refuse(part + L" (" + platform::decimalText(count) + L" bytes at offset " + platform::decimalText(offset) +
           L") lies beyond the end of " + m_whole + L" (" + platform::decimalText(m_bytes.size()) + L" bytes)");
}

std::uint8_t ByteView::u8(std::uint64_t offset, const std::wstring& part) const {
    require(offset, 1, part);
    return static_cast<std::uint8_t>(m_bytes[offset]);
}

std::uint16_t ByteView::u16(std::uint64_t offset, const std::wstring& part) const {
    require(offset, 2, part);
    // Low byte first, so 0x34 then 0x12 give 0x1234; going through unsigned char stops a high-bit
    // char from sign-extending.
    return static_cast<std::uint16_t>(static_cast<unsigned char>(m_bytes[offset]) |
                                      (static_cast<unsigned char>(m_bytes[offset + 1]) << 8));
}

std::uint32_t ByteView::u32(std::uint64_t offset, const std::wstring& part) const {
    require(offset, 4, part);
    std::uint32_t value = 0;
    // Walks down from the highest byte, shifting earlier ones up, so the byte at offset + 3 ends
    // in the top eight bits.
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(m_bytes[offset + i]);
    return value;
}

std::string_view ByteView::slice(std::uint64_t offset, std::uint64_t count, const std::wstring& part) const {
    require(offset, count, part);
    return m_bytes.substr(offset, count);
}

ByteView ByteView::sub(std::uint64_t offset, std::uint64_t count, const std::wstring& part) const {
    // Offsets in the new view start from zero, and its part name becomes the whole in its
    // messages.
    return ByteView(slice(offset, count, part), m_refusal, part);
}

void ByteView::refuse(const std::wstring& reason) const { throw LauncherError(m_refusal + L": " + reason); }

}  // namespace tovik::pack
