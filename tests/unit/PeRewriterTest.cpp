// tovik-pack's writer of programs: where the new resource section goes (in
// place when it is last or fits, else a new last section with the old bytes
// zeroed), the header fields it updates, the signature and overlay it
// leaves out, and the checksum.
#include "pack/PeRewriter.h"

#include "PackTestSupport.h"
#include "PeFixture.h"
#include "pack/PeChecksum.h"
#include "pack/ResourceReader.h"

namespace tovik {
namespace {

using pack::PeImage;
using pack::PeRewriter;
using pack::ResourceReader;
using pack::ResourceTree;
using test::PeFixture;
using test::u16At;
using test::u32At;

// Gives an icon of 64 'o' bytes and a group whose text "old group" lets tests search the output
// for leftovers. It serves both as an old tree and as a small new one that fits almost anywhere.
ResourceTree smallTree() {
    ResourceTree tree;
    tree.set(pack::kTypeIcon, 1, 0x409, {std::string(64, 'o'), 0});
    tree.set(pack::kTypeIconGroup, 101, 0x409, {"old group", 0});
    return tree;
}

// The icon's byte count sets the tree's size, so a test can choose whether the new resources fit
// where the old ones lay. The 'N' fill and "new group" differ from smallTree's markers, so either
// tree can be searched for in the output.
ResourceTree treeOf(std::size_t bytes) {
    ResourceTree tree;
    tree.set(pack::kTypeIcon, 1, 0x409, {std::string(bytes, 'N'), 0});
    tree.set(pack::kTypeIconGroup, 101, 0x409, {"new group", 0});
    return tree;
}

// Holds what one rewrite leaves for the checks: the result, the input and output each parsed as an
// image, and the resource tree read back from the output.
struct Packed {
    pack::RewrittenProgram program;
    PeImage input;
    PeImage output;
    ResourceTree resources;
};

// Builds the fixture's bytes, reads its current resources, rewrites them with the new tree and
// stamp, then parses the output again. Every test therefore also shows that the output is a
// readable image whose resources read back. The default stamp is the TimeDateStamp the first test
// expects.
Packed rewrite(const PeFixture& fixture, const ResourceTree& resources, std::uint32_t stamp = 0x01020304) {
    PeImage input = PeImage::read(fixture.build(), L"in.exe");
    const pack::ResourceSectionContents old = ResourceReader::read(input);
    pack::RewrittenProgram program = PeRewriter::rewrite(input, old, resources, stamp);
    PeImage output = PeImage::read(program.bytes, L"out.exe");
    ResourceTree readBack = ResourceReader::read(output).tree;
    return {std::move(program), std::move(input), std::move(output), std::move(readBack)};
}

// Reads a 32-bit field at an offset into the optional header. Offset 64 is the standard CheckSum
// field, which peChecksum is told to skip when given that same position.
std::uint32_t optionalField(const std::string& bytes, std::size_t offset) { return u32At(bytes, PeFixture::kOptional + offset); }

// Searching for a fill pattern shows whether old or dropped bytes survive anywhere in the output,
// referenced or not.
bool holds(const std::string& bytes, const std::string& part) { return bytes.find(part) != std::string::npos; }

// Without relocations the fixture has two sections, so .rsrc is last and free to grow. The
// 5000-byte icon exceeds the old data, yet the section keeps its address and file offset, and the
// file ends at its raw end.
TEST(PeRewriter, TheLastSectionIsRewrittenInPlaceAndGrowsAsItNeeds) {
    PeFixture fixture = PeFixture::program(false);
    fixture.resources = smallTree();
    const Packed packed = rewrite(fixture, treeOf(5000));
    const std::string& out = packed.program.bytes;
    EXPECT_TRUE(packed.program.resourcesInPlace);
    ASSERT_EQ(packed.output.sections().size(), 2u);
    const pack::PeSection& rsrc = packed.output.sections()[1];
    EXPECT_EQ(rsrc.name, ".rsrc");
    EXPECT_EQ(rsrc.virtualAddress, packed.input.sections()[1].virtualAddress);
    EXPECT_EQ(rsrc.rawOffset, packed.input.sections()[1].rawOffset);
    // The raw size is the virtual size rounded up to 0x200 with less than 0x200 of padding. For
    // example, a virtual size of 0x1234 gives 0x1400, which is 0x1CC of padding.
    EXPECT_EQ(rsrc.rawSize % 0x200, 0u);
    EXPECT_GE(rsrc.rawSize, rsrc.virtualSize);
    EXPECT_LT(rsrc.rawSize - rsrc.virtualSize, 0x200u);
    EXPECT_EQ(out.size(), std::size_t(rsrc.rawOffset) + rsrc.rawSize);
    // SizeOfImage: the end of the last section, rounded to the section alignment.
    EXPECT_EQ(optionalField(out, 56), (rsrc.virtualAddress + rsrc.virtualSize + 0xFFF) & ~0xFFFu);
    // SizeOfInitializedData: grown by what the section's data grew.
    EXPECT_EQ(optionalField(out, 8), packed.input.sizeOfInitializedData() + rsrc.rawSize - packed.input.sections()[1].rawSize);
    // The resource directory covers exactly the new section's contents, not its padding.
    EXPECT_EQ(packed.output.directory(PeImage::kResourceDirectory).address, rsrc.virtualAddress);
    EXPECT_EQ(packed.output.directory(PeImage::kResourceDirectory).size, rsrc.virtualSize);
    EXPECT_EQ(packed.output.timeDateStamp(), 0x01020304u);
    // The stored checksum must equal one computed over the output with the field itself skipped.
    // It must also be non-zero, so a field left at zero cannot pass.
    EXPECT_EQ(optionalField(out, 64), pack::peChecksum(out, PeFixture::kOptional + 64));
    EXPECT_NE(optionalField(out, 64), 0u);
    ASSERT_NE(packed.resources.find(pack::kTypeIcon, 1), nullptr);
    EXPECT_EQ(packed.resources.find(pack::kTypeIcon, 1)->begin()->second.bytes, std::string(5000, 'N'));
    // The old group's text must be gone from the file, not merely unreferenced.
    EXPECT_FALSE(holds(out, "old group"));
    // The code is untouched.
    EXPECT_EQ(out.substr(0, packed.input.sections()[1].rawOffset).substr(0x400),
              packed.input.bytes().substr(0x400, packed.input.sections()[1].rawOffset - 0x400));
}

// With relocations a third section follows .rsrc, so it cannot grow. The old 300-byte icon is
// larger than smallTree, so the new tree fits. The file and the section's raw size stay the same,
// and only the virtual size shrinks.
TEST(PeRewriter, ASectionBeforeAnotherIsRewrittenInPlaceWhenTheNewOneFits) {
    PeFixture fixture = PeFixture::program(true);
    fixture.resources = treeOf(300);  // larger than the new one
    const Packed packed = rewrite(fixture, smallTree());
    const std::string& out = packed.program.bytes;
    EXPECT_TRUE(packed.program.resourcesInPlace);
    ASSERT_EQ(packed.output.sections().size(), 3u);
    EXPECT_EQ(out.size(), packed.input.bytes().size());
    const pack::PeSection& rsrc = packed.output.sections()[1];
    EXPECT_EQ(rsrc.rawSize, packed.input.sections()[1].rawSize);
    EXPECT_LT(rsrc.virtualSize, packed.input.sections()[1].virtualSize);
    // The next section is where it was, byte for byte.
    const pack::PeSection& reloc = packed.output.sections()[2];
    // The test expects the following section to hold 0x200 bytes of 0x77. Comparing it whole shows
    // nothing was shifted or written over.
    EXPECT_EQ(out.substr(reloc.rawOffset, reloc.rawSize), std::string(0x200, '\x77'));
    // The raw size is unchanged, so SizeOfInitializedData and SizeOfImage stay as they were in the
    // input.
    EXPECT_EQ(optionalField(out, 8), packed.input.sizeOfInitializedData());
    EXPECT_EQ(optionalField(out, 56), u32At(packed.input.bytes(), PeFixture::kOptional + 56));
    // The larger old icon must be cleared completely, with no tail left past the shorter new data.
    EXPECT_FALSE(holds(out, std::string(300, 'N')));
    EXPECT_TRUE(holds(out, std::string(64, 'o')));
}

// A 9000-byte icon cannot fit where smallTree lay, and the relocation section blocks growth. A
// fourth section is therefore appended, and resourcesInPlace is false.
TEST(PeRewriter, ASectionThatCannotGrowInPlaceMakesWayForANewLastSection) {
    PeFixture fixture = PeFixture::program(true);
    fixture.resources = smallTree();
    const Packed packed = rewrite(fixture, treeOf(9000));
    const std::string& out = packed.program.bytes;
    EXPECT_FALSE(packed.program.resourcesInPlace);
    ASSERT_EQ(packed.output.sections().size(), 4u);
    // Offset 2 of the COFF header is NumberOfSections, which must count the added section.
    EXPECT_EQ(u16At(out, PeFixture::kCoff + 2), 4);
    const pack::PeSection& old = packed.output.sections()[1];
    const pack::PeSection& added = packed.output.sections()[3];
    // The old section stays in the table under a new name, with every raw byte zeroed.
    EXPECT_EQ(old.name, ".oldrsrc");
    EXPECT_EQ(out.substr(old.rawOffset, old.rawSize), std::string(old.rawSize, '\0'));
    EXPECT_EQ(added.name, ".rsrc");
    EXPECT_EQ(added.characteristics, 0x40000040u);
    const pack::PeSection& reloc = packed.output.sections()[2];
    // The new address is the end of the last section rounded up to 0x1000. For example, reloc at
    // 0x3000 with an extent of 0x200 gives 0x4000. In the file, the new data follows the last raw
    // data directly.
    EXPECT_EQ(added.virtualAddress, (reloc.virtualAddress + reloc.extent() + 0xFFF) & ~0xFFFu);
    EXPECT_EQ(added.rawOffset, reloc.rawOffset + reloc.rawSize);
    EXPECT_EQ(out.size(), std::size_t(added.rawOffset) + added.rawSize);
    EXPECT_EQ(packed.output.directory(PeImage::kResourceDirectory).address, added.virtualAddress);
    EXPECT_EQ(optionalField(out, 56), (added.virtualAddress + added.virtualSize + 0xFFF) & ~0xFFFu);
    // Initialized data grows by the whole raw size of the added section, since the old section
    // keeps its raw size.
    EXPECT_EQ(optionalField(out, 8), packed.input.sizeOfInitializedData() + added.rawSize);
    EXPECT_EQ(out.substr(reloc.rawOffset, reloc.rawSize), std::string(0x200, '\x77'));
    EXPECT_FALSE(holds(out, std::string(64, 'o')));
    EXPECT_FALSE(holds(out, "old group"));
    EXPECT_EQ(packed.resources.find(pack::kTypeIcon, 1)->begin()->second.bytes, std::string(9000, 'N'));
    EXPECT_EQ(optionalField(out, 64), pack::peChecksum(out, PeFixture::kOptional + 64));
}

TEST(PeRewriter, ResourcesInAnotherSectionAreZeroedWhereTheyLay) {
    // Resources at the start of a section named otherwise: the section is
    // kept, only the resources' bytes are cleared.
    PeFixture fixture = PeFixture::program(false);
    fixture.sections[1].name = ".data";
    fixture.resources = smallTree();
    const Packed packed = rewrite(fixture, treeOf(10));
    const std::string& out = packed.program.bytes;
    EXPECT_FALSE(packed.program.resourcesInPlace);
    // program(false) has two sections, so three in the output means a resource section was
    // appended while the section holding the old data keeps its name.
    ASSERT_EQ(packed.output.sections().size(), 3u);
    EXPECT_EQ(packed.output.sections()[1].name, ".data");
    EXPECT_FALSE(holds(out, std::string(64, 'o')));
    EXPECT_FALSE(holds(out, "old group"));
    EXPECT_EQ(packed.resources.find(pack::kTypeIcon, 1)->begin()->second.bytes, std::string(10, 'N'));
}

// A certificate overlay and a plain one are both cut at the end of the image data, and the
// security directory is cleared either way. signatureRemoved is true only in the certificate case.
TEST(PeRewriter, ASignatureAndAnyOverlayAreLeftOut) {
    for (bool signature : {true, false}) {
        PeFixture fixture = PeFixture::program(true);
        fixture.resources = smallTree();
        fixture.overlay = std::string(0x300, 'S');
        fixture.overlayIsSignature = signature;
        const Packed packed = rewrite(fixture, smallTree());
        EXPECT_EQ(packed.program.signatureRemoved, signature);
        EXPECT_EQ(packed.program.bytes.size(), packed.input.imageDataEnd());
        EXPECT_FALSE(holds(packed.program.bytes, std::string(0x300, 'S')));
        EXPECT_EQ(packed.output.directory(PeImage::kSecurityDirectory).address, 0u);
        EXPECT_EQ(packed.output.directory(PeImage::kSecurityDirectory).size, 0u);
    }
}

// PointerToSymbolTable at COFF offset 8 is aimed at the last 36 bytes, and NumberOfSymbols at
// offset 12 is set to 2, which is two 18-byte records. The rewrite drops those bytes with the
// overlay and zeroes both fields.
TEST(PeRewriter, ASymbolTableAfterTheSectionsGoesWithTheOverlay) {
    PeFixture fixture = PeFixture::program(false);
    fixture.resources = smallTree();
    fixture.overlay = std::string(36, 'Y');
    std::string bytes = fixture.build();
    pack::putU32(bytes, PeFixture::kCoff + 8, static_cast<std::uint32_t>(bytes.size() - 36));
    pack::putU32(bytes, PeFixture::kCoff + 12, 2);
    const PeImage input = PeImage::read(bytes, L"in.exe");
    const pack::RewrittenProgram program = PeRewriter::rewrite(input, ResourceReader::read(input), smallTree(), 7);
    EXPECT_EQ(u32At(program.bytes, PeFixture::kCoff + 8), 0u);
    EXPECT_EQ(u32At(program.bytes, PeFixture::kCoff + 12), 0u);
    EXPECT_FALSE(holds(program.bytes, std::string(36, 'Y')));
}

TEST(PeRewriter, AProgramWithoutRoomForAnotherSectionHeaderIsRefused) {
    PeFixture fixture = PeFixture::program(true);
    fixture.resources = smallTree();
    std::string bytes = fixture.build();
    // Something of the headers' own where a fourth section header would go.
    bytes[fixture.sectionHeader(3) + 5] = 'x';
    const PeImage input = PeImage::read(bytes, L"in.exe");
    // The filled slot leaves nowhere to add a header, so growing is refused with a message naming
    // the input file. A tree that fits in place needs no new header, so the same image is still
    // accepted.
    EXPECT_EQ(test::refusalOf([&] { PeRewriter::rewrite(input, ResourceReader::read(input), treeOf(9000), 0); }),
              L"in.exe has no room in its headers for another section");
    // With the same headers the new resources fit in place.
    EXPECT_TRUE(PeRewriter::rewrite(input, ResourceReader::read(input), smallTree(), 0).resourcesInPlace);
}

// Covers both optional header formats, file alignments from 0x80 to 0x1000 and section alignments
// up to 0x10000. Each case runs with and without a relocation section, so both the
// growing-last-section path and the appended-section path run.
TEST(PeRewriter, BothFormatsAndAnyAlignmentGiveAValidImage) {
    const struct {
        bool plus;
        std::uint32_t fileAlignment;
        std::uint32_t sectionAlignment;
    } cases[] = {{true, 0x200, 0x1000}, {false, 0x200, 0x1000}, {true, 0x1000, 0x1000}, {false, 0x200, 0x10000},
                 {true, 0x80, 0x80}};
    for (const auto& c : cases) {
        for (bool relocations : {false, true}) {
            PeFixture fixture = PeFixture::program(relocations);
            fixture.plus = c.plus;
            fixture.machine = c.plus ? 0x8664 : 0x14C;
            fixture.fileAlignment = c.fileAlignment;
            fixture.sectionAlignment = c.sectionAlignment;
            // Headers take 0x400 rounded up to the file alignment. This gives 0x1000 for an
            // alignment of 0x1000 and stays 0x400 for 0x80 or 0x200.
            fixture.headersSize = static_cast<std::uint32_t>(pack::alignUp(0x400, c.fileAlignment));
            fixture.resources = smallTree();
            const Packed packed = rewrite(fixture, treeOf(20000));
            const std::string& out = packed.program.bytes;
            // Every section, old or added, must stay aligned both in the file and in memory.
            for (const pack::PeSection& s : packed.output.sections()) {
                EXPECT_EQ(s.rawOffset % c.fileAlignment, 0u) << s.name;
                EXPECT_EQ(s.rawSize % c.fileAlignment, 0u) << s.name;
                EXPECT_EQ(s.virtualAddress % c.sectionAlignment, 0u) << s.name;
            }
            EXPECT_EQ(optionalField(out, 56) % c.sectionAlignment, 0u);
            EXPECT_EQ(optionalField(out, 64), pack::peChecksum(out, PeFixture::kOptional + 64));
            EXPECT_EQ(packed.resources.find(pack::kTypeIcon, 1)->begin()->second.bytes, std::string(20000, 'N'));
            // Writing the output again changes nothing: the same input, the same bytes.
            const pack::RewrittenProgram again =
                PeRewriter::rewrite(packed.output, ResourceReader::read(packed.output), treeOf(20000), 0x01020304);
            EXPECT_EQ(again.bytes, out);
        }
    }
}

// Each case gives bytes, the offset of the four-byte field to skip, and the expected sum.
// Little-endian 16-bit words are added with carries folded back, then the byte length is added.
// For example, bytes 01 00 give word 1 plus length 2, which is 3. A field at 100 lies beyond the
// short inputs, so nothing is skipped.
TEST(PeChecksum, AddsWordsWithTheCarryFoldedInSkipsTheFieldAndAddsTheLength) {
    const struct {
        std::string bytes;
        std::size_t field;
        std::uint32_t sum;
    } cases[] = {
        {std::string(), 100, 0},
        {std::string("\x01\x00", 2), 100, 1 + 2},
        {std::string("\xFF\xFF\x02\x00", 4), 100, 2 + 4},          // 0xFFFF + 2 = 0x10001, folded: 2
        {std::string("\x01\x02\x03", 3), 100, 0x0201 + 0x0003 + 3},  // a last odd byte is a word of its own
        {std::string("\x01\x02\x03\x04\x05\x06", 6), 0, 0x0605 + 6},  // the field's four bytes count as zero
        {std::string("\x01\x02\x03\x04\x05\x06", 6), 2, 0x0201 + 6},
        {std::string(70000, '\xFF'), 100, 0xFFFF + 70000},           // all ones stays all ones
    };
    // Size and field offset are printed on failure, because the bytes themselves are mostly
    // unprintable.
    for (const auto& c : cases) EXPECT_EQ(pack::peChecksum(c.bytes, c.field), c.sum) << c.bytes.size() << " " << c.field;
}

}  // namespace
}  // namespace tovik
