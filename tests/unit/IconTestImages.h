// Icon and PNG files made in memory for the tests of tovik-pack's icon
// reader: a PNG header with a correct CRC (the tests' own CRC-32; the
// end-to-end tests' PNG files have Python's zlib's), bitmap images, and .ico
// files from them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "TestDeflate.h"
#include "pack/LittleEndian.h"

namespace tovik::test {

inline void appendBigEndian(std::string& bytes, std::uint32_t value) {
    for (int i = 3; i >= 0; --i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A PNG file's signature, IHDR chunk and an IEND chunk (no pixel data: the
// reader looks at the header only).
inline std::string pngImage(std::uint32_t width, std::uint32_t height, std::uint8_t depth = 8, std::uint8_t colour = 6) {
    std::string png("\x89PNG\r\n\x1A\n", 8);
    std::string chunk = "IHDR";
    appendBigEndian(chunk, width);
    appendBigEndian(chunk, height);
    chunk += static_cast<char>(depth);
    chunk += static_cast<char>(colour);
    chunk += std::string(3, '\0');  // compression, filter, interlace
    appendBigEndian(png, 13);
    png += chunk;
    appendBigEndian(png, crcOf(chunk));
    png += std::string("\0\0\0\0IEND\xAE\x42\x60\x82", 12);
    return png;
}

// A BITMAPINFOHEADER (height doubled, as icons have it) and `pixels` bytes.
inline std::string bitmapImage(std::int32_t size, std::uint16_t bits, std::size_t pixels) {
    std::string bmp;
    pack::appendU32(bmp, 40);
    pack::appendU32(bmp, static_cast<std::uint32_t>(size));
    pack::appendU32(bmp, static_cast<std::uint32_t>(2 * size));
    pack::appendU16(bmp, 1);
    pack::appendU16(bmp, bits);
    bmp += std::string(24, '\0');
    for (std::size_t i = 0; i < pixels; ++i) bmp += static_cast<char>(i * 7);
    return bmp;
}

struct IcoEntry {
    std::uint8_t width;
    std::uint8_t height;
    std::uint16_t planes;
    std::uint16_t bits;
    std::string image;
};

// A .ico file: the header, the directory, then the images in order.
inline std::string icoFile(const std::vector<IcoEntry>& entries) {
    std::string ico;
    pack::appendU16(ico, 0);
    pack::appendU16(ico, 1);
    pack::appendU16(ico, static_cast<std::uint16_t>(entries.size()));
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * entries.size());
    for (const IcoEntry& e : entries) {
        ico += static_cast<char>(e.width);
        ico += static_cast<char>(e.height);
        ico += '\0';
        ico += '\0';
        pack::appendU16(ico, e.planes);
        pack::appendU16(ico, e.bits);
        pack::appendU32(ico, static_cast<std::uint32_t>(e.image.size()));
        pack::appendU32(ico, offset);
        offset += static_cast<std::uint32_t>(e.image.size());
    }
    for (const IcoEntry& e : entries) ico += e.image;
    return ico;
}

}  // namespace tovik::test
