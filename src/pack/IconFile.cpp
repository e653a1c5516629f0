/*
 * Reads the images of an icon from a file's bytes: read picks readPng or readIco by the name's
 * extension, and both return IconImage records whose fields mirror an icon directory entry and
 * whose bytes are copied out of the input. readIco walks the 6-byte header and its 16-byte entries
 * through ByteView, whose reads and slices refuse with the file's name. Each image must then be a
 * PNG whose header reads or a bitmap whose header size fits. Bit counts and planes left at 0 are
 * filled in.
 */
#include "pack/IconFile.h"

#include "base/TextReaders.h"
#include "pack/ByteView.h"
#include "pack/PngHeader.h"
#include "platform/DecimalText.h"

namespace tovik::pack {
namespace {

constexpr std::size_t kDirectorySize = 6;
constexpr std::size_t kEntrySize = 16;
constexpr std::uint32_t kBitmapHeaderSize = 40;

// A directory entry holds each dimension in one byte, 0 standing for 256 or more: 300 pixels gives
// 0, 48 gives 48.
std::uint8_t directoryDimension(std::uint32_t pixels) { return pixels >= 256 ? 0 : static_cast<std::uint8_t>(pixels); }

}  // namespace

std::vector<IconImage> IconFile::read(std::string_view bytes, const std::wstring& name) {
    if (endsWith(toLowerAscii(name), L".png")) return {readPng(bytes, name)};
    return readIco(bytes, name);
}

IconImage IconFile::readPng(std::string_view bytes, const std::wstring& name) {
    const PngHeader header = PngHeader::read(bytes, name + L" is not a PNG image");
    IconImage image;
    image.width = directoryDimension(header.width);
    image.height = directoryDimension(header.height);
    image.planes = 1;
    // A PNG is recorded as 32 bits per pixel, and its whole file becomes the image unchanged.
    image.bitCount = 32;
    image.bytes = std::string(bytes);
    return image;
}

std::vector<IconImage> IconFile::readIco(std::string_view bytes, const std::wstring& name) {
    const ByteView file(bytes, name + L" is not an icon file");
    if (file.u16(0, L"the icon header") != 0 || file.u16(2, L"the icon header") != 1)
        file.refuse(L"its header does not say icon (reserved 0, type 1)");
    const std::uint16_t count = file.u16(4, L"the image count");
    if (count == 0) file.refuse(L"it holds no images");
    // With 3 images the directory ends at 6 + 3 * 16 = 54; any image data must start at or after
    // that.
    const std::uint64_t directoryEnd = kDirectorySize + kEntrySize * std::uint64_t(count);
    file.require(kDirectorySize, kEntrySize * std::uint64_t(count), L"the image directory");

    std::vector<IconImage> images;
    images.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = kDirectorySize + kEntrySize * i;
        const std::wstring label = L"image " + platform::decimalText(i + 1);
        IconImage image;
        image.width = file.u8(at, label);
        image.height = file.u8(at + 1, label);
        // The entry's fourth byte (at + 3) is reserved and not read.
        image.colourCount = file.u8(at + 2, label);
        image.planes = file.u16(at + 4, label);
        image.bitCount = file.u16(at + 6, label);
        const std::uint32_t size = file.u32(at + 8, label);
        const std::uint32_t offset = file.u32(at + 12, label);
        if (size == 0) file.refuse(label + L" is empty");
        image.bytes = std::string(file.slice(offset, size, label));
        // An offset below the directory's end, e.g. 40 with three images, would reuse directory
        // bytes as image data.
        if (offset < directoryEnd) file.refuse(label + L" overlaps the image directory");
        if (PngHeader::hasSignature(image.bytes)) {
            PngHeader::read(image.bytes, name + L" is not an icon file: " + label + L" is not a PNG image");
            if (image.bitCount == 0) image.bitCount = 32;
        } else {
            const ByteView bitmap(image.bytes, name + L" is not an icon file", label);
            const std::uint32_t headerSize = bitmap.u32(0, L"the bitmap header of " + label);
            // A bitmap must begin with a header of at least 40 bytes that does not run past the
            // image's own bytes.
            if (headerSize < kBitmapHeaderSize || headerSize > image.bytes.size())
                file.refuse(label + L" is neither a PNG image nor a bitmap");
            // When the directory gives no bit count, it is taken from the bitmap header's field at
            // offset 14.
            if (image.bitCount == 0) image.bitCount = bitmap.u16(14, L"the bitmap header of " + label);
            if (image.bitCount == 0) file.refuse(label + L" is a bitmap without a bit count");
        }
        // Planes 0 in the directory is recorded as 1.
        if (image.planes == 0) image.planes = 1;
        images.push_back(std::move(image));
    }
    return images;
}

}  // namespace tovik::pack
