// tovik-pack's icon reader: .ico files with bitmap and PNG images, .png
// files, and a refusal for every way a file can fail to be one.
#include "pack/IconFile.h"

#include <functional>

#include "IconTestImages.h"
#include "PackTestSupport.h"
#include "pack/IconResources.h"
#include "pack/ResourceTree.h"

namespace tovik {
namespace {

using pack::IconFile;
using pack::IconImage;
using test::icoFile;
using test::IcoEntry;

TEST(IconFile, ReadsEveryImageOfAnIcoFileByteForByte) {
    // Past its 40-byte header the bitmap holds 16×16 four-byte pixels plus 64 more bytes, the size
    // of a 16-row mask of 4 bytes per row.
    const std::string small = test::bitmapImage(16, 32, 16 * 16 * 4 + 64);
    const std::string large = test::pngImage(256, 256);
    // 1024 bytes for 256 four-byte palette entries, 128 for a 32-row mask and one byte per pixel
    // of the 32×32 image.
    const std::string paletted = test::bitmapImage(32, 8, 1024 + 128 + 32 * 32);
    // A directory width and height of 0 stand for 256. The check below shows the reader keeps the
    // 0 rather than turning it into 256.
    const std::string ico = icoFile({{16, 16, 1, 32, small}, {0, 0, 1, 32, large}, {32, 32, 1, 8, paletted}});
    const std::vector<IconImage> images = IconFile::read(ico, L"app.ico");
    ASSERT_EQ(images.size(), 3u);
    EXPECT_EQ(images[0].bytes, small);
    EXPECT_EQ(images[1].bytes, large);
    EXPECT_EQ(images[2].bytes, paletted);
    EXPECT_EQ((std::vector<int>{images[0].width, images[1].width, images[2].width}), (std::vector<int>{16, 0, 32}));
    EXPECT_EQ((std::vector<int>{images[0].bitCount, images[1].bitCount, images[2].bitCount}), (std::vector<int>{32, 32, 8}));
}

// Planes and bit count are 0 in both directory entries. The bitmap's own header supplies planes 1
// and 4 bits, and the PNG image gets planes 1 and 32 bits.
TEST(IconFile, MissingPlanesAndBitCountAreTakenFromTheImage) {
    const std::string ico = icoFile({{48, 48, 0, 0, test::bitmapImage(48, 4, 100)}, {0, 0, 0, 0, test::pngImage(512, 512)}});
    const std::vector<IconImage> images = IconFile::read(ico, L"app.ico");
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].planes, 1);
    EXPECT_EQ(images[0].bitCount, 4);
    EXPECT_EQ(images[1].planes, 1);
    EXPECT_EQ(images[1].bitCount, 32);
}

TEST(IconFile, APngFileIsOneImageUsedAsItIs) {
    const struct {
        std::uint32_t width, height;
        int directoryWidth, directoryHeight;
    } cases[] = {{16, 16, 16, 16}, {255, 48, 255, 48}, {256, 256, 0, 0}, {1024, 300, 0, 0}};
    for (const auto& c : cases) {
        const std::string png = test::pngImage(c.width, c.height);
        // The upper-case name still reads the bytes as one PNG image.
        const std::vector<IconImage> images = IconFile::read(png, L"Logo.PNG");
        ASSERT_EQ(images.size(), 1u);
        EXPECT_EQ(images[0].bytes, png);
        EXPECT_EQ(images[0].width, c.directoryWidth);
        EXPECT_EQ(images[0].height, c.directoryHeight);
        EXPECT_EQ(images[0].bitCount, 32);
        EXPECT_EQ(images[0].planes, 1);
    }
}

TEST(IconFile, RefusesWhatIsNoIconFile) {
    using Spoil = std::function<void(std::string&)>;
    // Layout used by the spoilers: a 6-byte header, 16-byte directory entries whose size field
    // sits at +8 and offset field at +12, and image 1 at offset 38. The 1064-byte bitmap puts
    // image 2 at 1102.
    const std::string good = icoFile({{16, 16, 1, 32, test::bitmapImage(16, 32, 1024)}, {0, 0, 1, 32, test::pngImage(256, 256)}});
    const struct {
        const char* name;
        Spoil spoil;
        std::wstring reason;
    } cases[] = {
        {"empty", [](std::string& b) { b.clear(); }, L"the icon header (2 bytes at offset 0) lies beyond the end of the file (0 bytes)"},
        {"text", [](std::string& b) { b = "not an icon at all"; }, L"its header does not say icon (reserved 0, type 1)"},
        {"a cursor", [](std::string& b) { b[2] = 2; }, L"its header does not say icon (reserved 0, type 1)"},
        {"no images", [](std::string& b) { b = std::string("\0\0\1\0\0\0", 6); }, L"it holds no images"},
        {"a directory past the end", [](std::string& b) { b[4] = static_cast<char>(0xFF); },
         L"the image directory (4080 bytes at offset 6) lies beyond the end of the file"},
        {"an image past the end", [](std::string& b) { pack::putU32(b, 6 + 16 + 12, static_cast<std::uint32_t>(b.size() - 10)); },
         L"image 2 (" },
        {"an image size past the end", [](std::string& b) { pack::putU32(b, 6 + 8, 0xFFFFFFF0); },
         L"image 1 (4294967280 bytes at offset 38) lies beyond the end of the file"},
        {"an empty image", [](std::string& b) { pack::putU32(b, 6 + 8, 0); }, L"image 1 is empty"},
        {"an image over the directory", [](std::string& b) { pack::putU32(b, 6 + 12, 4); },
         L"image 1 overlaps the image directory"},
        {"an image that is no bitmap", [](std::string& b) { pack::putU32(b, 38, 12); },
         L"image 1 is neither a PNG image nor a bitmap"},
        {"a bitmap without a bit count", [](std::string& b) { pack::putU16(b, 6 + 6, 0); pack::putU16(b, 38 + 14, 0); },
         L"image 1 is a bitmap without a bit count"},
        {"a broken PNG image", [](std::string& b) { b[38 + 1064 + 20] ^= 1; },
         L"image 2 is not a PNG image: its IHDR chunk's CRC does not match"},
        {"cut short", [](std::string& b) { b.resize(b.size() - 1); }, L"image 2 ("},
    };
    // Each case spoils a fresh copy of the good file. Where the reason is only "image 2 (", the
    // rest of the message carries sizes and offsets that depend on the spoiled file.
    for (const auto& c : cases) {
        std::string bytes = good;
        c.spoil(bytes);
        // Both checks are needed: the message must name the file's path and also give the case's
        // reason.
        const std::wstring message = test::refusalOf([&] { IconFile::read(bytes, L"C:\\art\\app.ico"); });
        EXPECT_TRUE(test::contains(message, L"C:\\art\\app.ico is not an icon file") && test::contains(message, c.reason))
            << c.name << ": " << std::string(message.begin(), message.end());
    }
}

// pngImage(32, 32) is laid out as an 8-byte signature, the 4-byte length and "IHDR" at 8 and 12,
// 13 header bytes from 16 and the CRC at 29. That layout is why the spoilers change bytes 11, 12
// and 29 and why the IHDR chunk is 25 bytes.
TEST(IconFile, RefusesAPngFileThatIsNoPngImage) {
    using Spoil = std::function<void(std::string&)>;
    const struct {
        const char* name;
        Spoil spoil;
        std::wstring reason;
    } cases[] = {
        {"an icon file named .png", [](std::string& b) { b = icoFile({{16, 16, 1, 32, test::bitmapImage(16, 32, 64)}}); },
         L"it does not begin with the PNG signature"},
        {"cut in the header", [](std::string& b) { b.resize(20); },
         L"the IHDR chunk (25 bytes at offset 8) lies beyond the end of the image (20 bytes)"},
        {"another first chunk", [](std::string& b) { b.replace(12, 4, "IDAT"); }, L"its first chunk is not an IHDR chunk of 13 bytes"},
        {"a header of another length", [](std::string& b) { b[11] = 12; }, L"its first chunk is not an IHDR chunk of 13 bytes"},
        {"a wrong CRC", [](std::string& b) { b[29] ^= 0x40; }, L"its IHDR chunk's CRC does not match"},
        {"zero width", [](std::string& b) { b = test::pngImage(0, 16); }, L"its width or height is 0 or beyond 2^31 - 1"},
        {"an enormous height", [](std::string& b) { b = test::pngImage(16, 0x80000000u); }, L"its width or height is 0 or beyond 2^31 - 1"},
        {"a palette of 16 bits", [](std::string& b) { b = test::pngImage(16, 16, 16, 3); }, L"its colour type and bit depth do not go together"},
        {"an unknown colour type", [](std::string& b) { b = test::pngImage(16, 16, 8, 5); }, L"its colour type and bit depth do not go together"},
    };
    for (const auto& c : cases) {
        // The ".png" case shows that the file's name, not its content, chooses the PNG reading: an
        // .ico file under this name is refused for lacking the PNG signature.
        std::string bytes = test::pngImage(32, 32);
        c.spoil(bytes);
        const std::wstring message = test::refusalOf([&] { IconFile::read(bytes, L"logo.png"); });
        EXPECT_TRUE(test::contains(message, L"logo.png is not a PNG image: " + c.reason))
            << c.name << ": " << std::string(message.begin(), message.end());
    }
}

// Six old icons in language 0x407 and two old groups must all go, leaving only two new icons and
// group 101. The manifest in another type is checked at the end to stay untouched.
TEST(IconResources, ReplaceEveryIconAndGroupWithTheNewImagesAsGroup101) {
    pack::ResourceTree tree;
    for (std::uint16_t id = 1; id <= 6; ++id) tree.set(pack::kTypeIcon, id, 0x407, {std::string(10, 'o'), 0});
    tree.set(pack::kTypeIconGroup, 101, 0x407, {"old group", 0});
    tree.set(pack::kTypeIconGroup, 102, 0x407, {"another old group", 0});
    tree.set(pack::kTypeManifest, 1, 0x409, {"<assembly/>", 0});
    std::vector<IconImage> images(2);
    images[0] = {16, 16, 0, 1, 32, test::bitmapImage(16, 32, 10)};
    images[1] = {0, 0, 0, 1, 32, test::pngImage(256, 256)};
    pack::IconResources::replace(tree, images);

    const auto& icons = tree.types().at(pack::kTypeIcon);
    ASSERT_EQ(icons.size(), 2u);
    EXPECT_EQ(icons.at(1).at(0x407).bytes, images[0].bytes);  // in the old group's language
    EXPECT_EQ(icons.at(2).at(0x407).bytes, images[1].bytes);
    const auto& groups = tree.types().at(pack::kTypeIconGroup);
    ASSERT_EQ(groups.size(), 1u);
    const std::string& group = groups.at(101).at(0x407).bytes;
    // The group starts with reserved 0, type 1 and a count of 2. Each 14-byte entry holds width,
    // height, colour count, reserved, planes, bit count, the image's byte size and its icon id,
    // which is 1, then 2.
    std::string expected("\0\0\1\0\2\0", 6);
    expected += std::string("\x10\x10\0\0\1\0\x20\0", 8);
    pack::appendU32(expected, static_cast<std::uint32_t>(images[0].bytes.size()));
    expected += std::string("\1\0", 2);
    // The 256-pixel PNG image keeps width and height 0 in the group, just as in an .ico directory.
    expected += std::string("\0\0\0\0\1\0\x20\0", 8);
    pack::appendU32(expected, static_cast<std::uint32_t>(images[1].bytes.size()));
    expected += std::string("\2\0", 2);
    EXPECT_EQ(group, expected);
    EXPECT_NE(tree.find(pack::kTypeManifest, 1), nullptr);
}

// With no old group to take a language from, both the icon and group 101 land in 0x409.
TEST(IconResources, AProgramWithoutIconsGetsThemInEnglish) {
    pack::ResourceTree tree;
    pack::IconResources::replace(tree, {{32, 32, 0, 1, 32, test::pngImage(32, 32)}});
    EXPECT_NE(tree.types().at(pack::kTypeIcon).at(1).find(0x409), tree.types().at(pack::kTypeIcon).at(1).end());
    EXPECT_NE(tree.types().at(pack::kTypeIconGroup).at(101).find(0x409),
              tree.types().at(pack::kTypeIconGroup).at(101).end());
}

}  // namespace
}  // namespace tovik
