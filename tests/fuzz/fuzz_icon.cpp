// Any bytes as an icon file and as a PNG file for tovik-pack: reading never
// crashes, hangs or allocates beyond the file; every image taken lies in the
// file, a PNG image among them has a valid header, and every refusal names
// the file.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "base/LauncherError.h"
#include "pack/IconFile.h"
#include "pack/IconResources.h"
#include "pack/PngHeader.h"

using namespace tovik;
using namespace tovik::pack;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    try {
        const std::vector<IconImage> images = IconFile::read(input, L"fuzz.ico");
        if (images.empty()) fuzz::finding("an icon of no images accepted", L"");
        for (const IconImage& image : images) {
            if (image.bytes.empty() || input.find(image.bytes) == std::string::npos)
                fuzz::finding("an image that is not in the file", L"");
            if (image.planes == 0 || image.bitCount == 0) fuzz::finding("an image without planes or bits", L"");
            if (PngHeader::hasSignature(image.bytes)) PngHeader::read(image.bytes, L"an accepted image");
        }
        if (IconResources::groupDirectory(images).size() != 6 + 14 * images.size())
            fuzz::finding("an icon group of the wrong size", L"");
        if (images.size() > size / 16) fuzz::finding("more images than the directory holds", L"");
    } catch (const LauncherError& error) {
        if (error.message().rfind(L"fuzz.ico is not an icon file: ", 0) != 0)
            fuzz::finding("an icon refusal that does not name the file", error.message());
    }
    try {
        const std::vector<IconImage> images = IconFile::read(input, L"fuzz.png");
        if (images.size() != 1 || images[0].bytes != input) fuzz::finding("a PNG file not taken whole", L"");
        const PngHeader header = PngHeader::read(input, L"again");
        if (header.width == 0 || header.height == 0) fuzz::finding("a PNG of no pixels accepted", L"");
    } catch (const LauncherError& error) {
        if (error.message().rfind(L"fuzz.png is not a PNG image: ", 0) != 0)
            fuzz::finding("a PNG refusal that does not name the file", error.message());
    }
    return 0;
}
