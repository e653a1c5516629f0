// tovik-pack's reader of Windows programs: the fields it takes from PE32 and
// PE32+ images of any machine, and a refusal (never a crash) for each way a
// file can fail to be one.
#include "pack/PeImage.h"

#include <functional>

#include "PackTestSupport.h"
#include "PeFixture.h"

namespace tovik {
namespace {

using pack::PeImage;
using test::PeFixture;

TEST(PeImage, ReadsBothFormatsOfAnyMachine) {
    const struct {
        bool plus;
        std::uint16_t machine;
    } cases[] = {{true, 0x8664}, {false, 0x14C}, {true, 0xAA64}, {false, 0x1C4}, {true, 0x1234}};
    // Each pair of format and machine value is written into the fixture and read back unchanged,
    // along with the fields that do not depend on them.
    for (const auto& c : cases) {
        PeFixture fixture = PeFixture::program(true);
        fixture.plus = c.plus;
        fixture.machine = c.machine;
        const std::string bytes = fixture.build();
        const PeImage image = PeImage::read(bytes, L"app.exe");
        EXPECT_EQ(image.isPe32Plus(), c.plus);
        EXPECT_EQ(image.machine(), c.machine);
        EXPECT_EQ(image.timeDateStamp(), 0x5EADBEEFu);
        EXPECT_EQ(image.fileAlignment(), 0x200u);
        EXPECT_EQ(image.sectionAlignment(), 0x1000u);
        ASSERT_EQ(image.sections().size(), 3u);
        EXPECT_EQ(image.sections()[1].name, ".rsrc");
        EXPECT_EQ(image.sections()[1].virtualAddress, fixture.addresses()[1]);
        EXPECT_EQ(image.directory(PeImage::kResourceDirectory).address, fixture.addresses()[1]);
        // The checksum field sits 64 bytes into the optional header in both formats.
        EXPECT_EQ(image.checksumOffset(), PeFixture::kOptional + 64);
        // Without an overlay, the image data ends at the end of the file.
        EXPECT_EQ(image.imageDataEnd(), bytes.size());
        // sectionOf gives the index of the section holding an RVA, or -1 when none does; RVA 0x10
        // lies in the headers.
        EXPECT_EQ(image.sectionOf(fixture.addresses()[2] + 4), 2);
        EXPECT_EQ(image.sectionOf(0x10), -1);
    }
}

TEST(PeImage, TheOverlayAndASignatureLieAfterTheImageData) {
    PeFixture fixture = PeFixture::program(false);
    fixture.overlay = std::string(24, 'S');
    fixture.overlayIsSignature = true;
    const std::string bytes = fixture.build();
    const PeImage image = PeImage::read(bytes, L"app.exe");
    EXPECT_EQ(image.imageDataEnd(), bytes.size() - 24);
    // The security directory's address is a file offset, which equals the start of the 24-byte
    // overlay.
    EXPECT_EQ(image.directory(PeImage::kSecurityDirectory).address, bytes.size() - 24);
    EXPECT_EQ(image.directory(PeImage::kSecurityDirectory).size, 24u);
}

TEST(PeImage, AnRvaIsReadOnlyInsideItsSectionsData) {
    PeFixture fixture = PeFixture::program(true);
    fixture.sections[0].virtualSize = 0x1000;
    const std::string bytes = fixture.build();
    const PeImage image = PeImage::read(bytes, L"app.exe");
    const pack::PeSection& text = image.sections()[0];
    // The first four bytes read lie within the section's raw data.
    EXPECT_EQ(image.at(text.virtualAddress + 2, 4, L"code"), std::string(4, '\xC3'));
    // The section's memory reaches 0x1000, its data 0x400 (aligned): past the
    // data nothing is read, whatever the memory size says.
    EXPECT_EQ(test::refusalOf([&] { image.at(text.virtualAddress + 0x3FE, 4, L"the probe"); }),
              L"app.exe is not a Windows program: the probe (4 bytes at RVA 0x13FE) lies beyond the data of section "
              L"\".text\"");
    EXPECT_EQ(test::refusalOf([&] { image.at(0x80000, 1, L"the probe"); }),
              L"app.exe is not a Windows program: the probe at RVA 0x80000 lies in no section");
}

// Each case spoils one thing of a good image (or is no image at all).
TEST(PeImage, RefusesWhatIsNoWindowsProgramWithTheFirstFault) {
    using Spoil = std::function<void(std::string&)>;
    // The good image is built once per case inside the loop. The header offsets used by the
    // spoilers are computed once, from the unspoiled fixture.
    const PeFixture fixture = PeFixture::program(true);
    const std::size_t coff = PeFixture::kCoff;
    const std::size_t optional = PeFixture::kOptional;
    const std::size_t rsrc = fixture.sectionHeader(1);
    const struct {
        const char* name;
        Spoil spoil;
        std::wstring reason;
    } cases[] = {
        {"empty", [](std::string& b) { b.clear(); }, L"it has no MZ header"},
        {"a shell script", [](std::string& b) { b = "#!/bin/sh\nexec java -jar app.jar\n" + std::string(64, ' '); },
         L"it has no MZ header"},
        {"an ELF program", [](std::string& b) { b.replace(0, 4, "\x7F" "ELF"); }, L"it has no MZ header"},
        {"cut inside the PE header", [](std::string& b) { b.resize(0x90); },
         L"the PE header (24 bytes at offset 128) lies beyond the end of the file (144 bytes)"},
        {"an offset of the PE header beyond the file", [](std::string& b) { pack::putU32(b, 0x3C, 0xFFFFFFF0); },
         L"the PE header (24 bytes at offset 4294967280) lies beyond the end of the file"},
        {"no PE signature", [](std::string& b) { b[0x81] = 'X'; }, L"no PE signature at offset 128"},
        {"an object, not an image", [=](std::string& b) { pack::putU16(b, coff + 18, 0x0020); },
         L"it is not marked as an executable image"},
        {"an unknown optional header", [=](std::string& b) { pack::putU16(b, optional, 0x107); },
         L"its optional header has the unknown magic number 0x107"},
        {"a short optional header", [=](std::string& b) { pack::putU16(b, coff + 16, 100); },
         L"its optional header is too short (100 bytes)"},
        {"too many data directories for the header", [=](std::string& b) { pack::putU16(b, coff + 16, 112 + 8); pack::putU32(b, optional + 108, 16); },
         L"its data directories run past the optional header"},
        {"a section alignment of 3", [=](std::string& b) { pack::putU32(b, optional + 32, 3); },
         L"its section alignment 0x3 is not a power of two"},
        {"a file alignment above the section alignment", [=](std::string& b) { pack::putU32(b, optional + 36, 0x2000); },
         L"its file alignment 0x2000 is not a power of two of at most 64 KB and the section alignment"},
        {"no sections", [=](std::string& b) { pack::putU16(b, coff + 2, 0); }, L"it has no sections"},
        {"a section table beyond the file", [=](std::string& b) { pack::putU16(b, coff + 2, 0xFFFF); },
         L"the section table (2621400 bytes at offset"},
        {"headers larger than the file", [=](std::string& b) { pack::putU32(b, optional + 60, 0x7FFFFFFF); },
         L"its headers (2147483647 bytes) run past the end of the file"},
        {"a section table beyond the headers", [=](std::string& b) { pack::putU32(b, optional + 60, 0x100); },
         L"its section table runs past the headers (256 bytes)"},
        {"section data beyond the file", [=](std::string& b) { pack::putU32(b, rsrc + 16, 0x10000000); },
         L"section \".rsrc\"'s data (268435456 bytes at offset"},
        {"section data inside the headers", [=](std::string& b) { pack::putU32(b, rsrc + 20, 0x200); },
         L"section \".rsrc\"'s data lies inside the headers"},
        {"a truncated program", [](std::string& b) { b.resize(b.size() - 0x100); },
         L"section \".reloc\"'s data (512 bytes at offset"},
        {"overlapping sections", [=](std::string& b) { pack::putU32(b, rsrc + 12, 0x1100); },
         L"section \".rsrc\" overlaps the headers or the section before it, or lies beyond 4 GB"},
        {"a section over the headers in memory", [=](std::string& b) { pack::putU32(b, fixture.sectionHeader(0) + 12, 0x200); },
         L"section \".text\" overlaps the headers or the section before it, or lies beyond 4 GB"},
        {"a section beyond 4 GB", [=](std::string& b) { pack::putU32(b, rsrc + 8, 0xFFFFF000); },
         L"section \".rsrc\" overlaps the headers or the section before it, or lies beyond 4 GB"},
        {"a signature inside the sections", [=](std::string& b) {
             // Directory 4 is the signature. Placing it at offset 0x400 puts it among the
             // sections' data.
             pack::putU32(b, fixture.directoryOffset(4), 0x400);
             pack::putU32(b, fixture.directoryOffset(4) + 4, 8);
         },
         L"its signature (8 bytes at offset 1024) lies outside the data after its sections"},
        {"a signature beyond the file", [=](std::string& b) {
             pack::putU32(b, fixture.directoryOffset(4), static_cast<std::uint32_t>(b.size()));
             pack::putU32(b, fixture.directoryOffset(4) + 4, 8);
         },
         L"its signature (8 bytes at offset"},
    };
    for (const auto& c : cases) {
        std::string bytes = fixture.build();
        c.spoil(bytes);
        // The path passed as the name is repeated at the front of every refusal.
        const std::wstring message = test::refusalOf([&] { PeImage::read(bytes, L"C:\\in\\app.exe"); });
        EXPECT_TRUE(test::contains(message, L"C:\\in\\app.exe is not a Windows program: " + c.reason))
            << c.name << ": " << std::string(message.begin(), message.end());
    }
}

}  // namespace
}  // namespace tovik
