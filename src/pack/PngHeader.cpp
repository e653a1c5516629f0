/*
 * Checks that bytes hold a PNG image an icon can use, without decoding pixels. read requires the
 * eight-byte signature and a first chunk that is a 13-byte IHDR with a matching CRC, nonzero sizes
 * of at most 2^31 - 1, a colour type and bit depth that pair up, and known method bytes. Each
 * failure goes through ByteView::refuse with the caller's refusal text.
 */
#include "pack/PngHeader.h"

#include "pack/ByteView.h"

namespace tovik::pack {
namespace {

const std::string_view kSignature("\x89PNG\r\n\x1A\n", 8);
constexpr std::uint32_t kMaxDimension = 0x7FFFFFFF;

// Reads four bytes at `at` as a big-endian number, as PNG stores integers; the only caller passes
// a 25-byte slice and offsets up to 21.
std::uint32_t bigEndian(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

std::uint32_t crc32(std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        // `0u - (crc & 1u)` is all ones when the low bit is set and zero otherwise, so the
        // polynomial is xored in only then; with the all-ones start and the final inversion, this
        // is the CRC-32 that PNG chunks carry.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The bit depths each colour type allows.
bool validDepth(std::uint8_t colourType, std::uint8_t depth) {
    switch (colourType) {
        case 0: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;  // grey
        case 3: return depth == 1 || depth == 2 || depth == 4 || depth == 8;                 // palette
        case 2: case 4: case 6: return depth == 8 || depth == 16;  // colour, grey and alpha, colour and alpha
        default: return false;
    }
}

}  // namespace

bool PngHeader::hasSignature(std::string_view bytes) { return bytes.substr(0, kSignature.size()) == kSignature; }

PngHeader PngHeader::read(std::string_view bytes, const std::wstring& refusal) {
    const ByteView view(bytes, refusal, L"the image");
    if (!hasSignature(bytes)) view.refuse(L"it does not begin with the PNG signature");
    // The first chunk: length, "IHDR", 13 bytes of fields, CRC.
    const std::string_view chunk = view.slice(8, 25, L"the IHDR chunk");
    // The slice covers file bytes 8 to 32: the length, the type, 13 field bytes, and at 21 the
    // CRC, which covers the type and the fields (offsets 4 to 20).
    if (bigEndian(chunk, 0) != 13 || chunk.substr(4, 4) != "IHDR")
        view.refuse(L"its first chunk is not an IHDR chunk of 13 bytes");
    if (crc32(chunk.substr(4, 17)) != bigEndian(chunk, 21)) view.refuse(L"its IHDR chunk's CRC does not match");
    PngHeader header;
    header.width = bigEndian(chunk, 8);
    header.height = bigEndian(chunk, 12);
    header.bitDepth = static_cast<std::uint8_t>(chunk[16]);
    header.colourType = static_cast<std::uint8_t>(chunk[17]);
    if (header.width == 0 || header.height == 0 || header.width > kMaxDimension || header.height > kMaxDimension)
        view.refuse(L"its width or height is 0 or beyond 2^31 - 1");
    if (!validDepth(header.colourType, header.bitDepth)) view.refuse(L"its colour type and bit depth do not go together");
    if (chunk[18] != 0 || chunk[19] != 0 || (chunk[20] != 0 && chunk[20] != 1))
        view.refuse(L"its compression, filter or interlace method is unknown");
    return header;
}

}  // namespace tovik::pack
