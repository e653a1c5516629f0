// The images of the application's icon, from a .ico file (one or more
// images, bitmaps or PNG-compressed) or a .png file (one image, used as it
// is: Windows reads PNG images in icons). Every image is checked against the
// file before it is taken.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tovik::pack {

// One image as an icon directory describes it.
struct IconImage {
    std::uint8_t width = 0;  // 0: 256 pixels or more
    std::uint8_t height = 0;
    std::uint8_t colourCount = 0;
    std::uint16_t planes = 1;
    std::uint16_t bitCount = 0;
    std::string bytes;  // a BITMAPINFOHEADER and its pixels, or a PNG file
};

class IconFile {
public:
    // A file whose name ends in ".png" (any letter case) is read as a PNG
    // image, any other as a .ico file. Refusals name `name`.
    static std::vector<IconImage> read(std::string_view bytes, const std::wstring& name);
    static std::vector<IconImage> readIco(std::string_view bytes, const std::wstring& name);
    static IconImage readPng(std::string_view bytes, const std::wstring& name);
};

}  // namespace tovik::pack
