// The header of a PNG image, checked as far as an icon needs: the
// signature and the IHDR chunk (its length, fields and CRC). The pixels are
// not decoded; Windows decodes them when it shows the icon.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tovik::pack {

struct PngHeader {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t bitDepth = 0;
    std::uint8_t colourType = 0;

    static bool hasSignature(std::string_view bytes);
    // The header of `bytes`; anything else is refused with a LauncherError
    // that begins with `refusal` ("logo.png is not a PNG image").
    static PngHeader read(std::string_view bytes, const std::wstring& refusal);
};

}  // namespace tovik::pack
