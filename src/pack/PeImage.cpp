/*
 * Parses a PE file from its start: the MZ header, the PE signature, the COFF header, the optional
 * header of either format with its data directories, and the section table, refusing at the first
 * inconsistency. Every refusal goes through refuse(), which prefixes refusal() to the reason, and
 * bounds checks go through a ByteView given that same prefix. The image owns its bytes, so the
 * views at() returns stay valid while it lives. After read, sectionOf, fileOffsetOf and at() turn
 * an RVA into a section, a file offset and then bytes, each relying on the section layout that
 * read checked.
 */
#include "pack/PeImage.h"

#include <algorithm>
#include <utility>

#include "base/LauncherError.h"
#include "pack/ByteView.h"
#include "pack/HexText.h"
#include "platform/DecimalText.h"

namespace tovik::pack {
namespace {

constexpr std::uint16_t kExecutableImage = 0x0002;
constexpr std::size_t kMaxDirectories = 16;

bool isPowerOfTwo(std::uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

std::wstring sectionName(const std::string& name) {
    std::wstring text;
    for (char c : name) text += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return L"section \"" + text + L"\"";
}

}  // namespace

std::wstring PeImage::refusal() const { return m_name + L" is not a Windows program"; }

void PeImage::refuse(const std::wstring& reason) const { throw LauncherError(refusal() + L": " + reason); }

PeImage PeImage::read(std::string bytes, const std::wstring& name) {
    PeImage image;
    image.m_bytes = std::move(bytes);
    image.m_name = name;
    const ByteView file(image.m_bytes, image.refusal());
    // 64 bytes cover the DOS header up to the PE header's offset at 0x3C.
    if (file.size() < 64 || file.bytes().substr(0, 2) != "MZ") image.refuse(L"it has no MZ header");

    const std::uint32_t peOffset = file.u32(0x3C, L"the PE header's offset");
    // 24 bytes: the four-byte signature and the 20-byte COFF header after it.
    file.require(peOffset, 24, L"the PE header");
    if (file.slice(peOffset, 4, L"the PE signature") != std::string_view("PE\0\0", 4))
        image.refuse(L"no PE signature at offset " + platform::decimalText(peOffset));

    image.m_coffHeader = peOffset + 4;
    const std::size_t coff = image.m_coffHeader;
    image.m_machine = file.u16(coff, L"the machine type");
    const std::uint16_t sectionCount = file.u16(coff + 2, L"the section count");
    image.m_timeDateStamp = file.u32(coff + 4, L"the time stamp");
    const std::uint16_t optionalSize = file.u16(coff + 16, L"the optional header's size");
    const std::uint16_t characteristics = file.u16(coff + 18, L"the characteristics");
    // Object files and other images without the executable flag are refused.
    if ((characteristics & kExecutableImage) == 0) image.refuse(L"it is not marked as an executable image");

    image.m_optionalHeader = coff + 20;
    const std::size_t optional = image.m_optionalHeader;
    file.require(optional, optionalSize, L"the optional header");
    // Two bytes are needed at least to read the magic number.
    if (optionalSize < 2) image.refuse(L"its optional header is missing");
    const std::uint16_t magic = file.u16(optional, L"the optional header's magic number");
    std::size_t fixedSize = 0;
    std::size_t countAt = 0;
    // PE32+ widens several fields to eight bytes, which moves the directory count from 92 to 108
    // and the fixed part from 96 to 112 bytes.
    if (magic == kPe32Magic) {
        fixedSize = 96;
        countAt = 92;
    } else if (magic == kPe32PlusMagic) {
        image.m_pe32Plus = true;
        fixedSize = 112;
        countAt = 108;
    } else {
        image.refuse(L"its optional header has the unknown magic number " + hexText(magic));
    }
    if (optionalSize < fixedSize)
        image.refuse(L"its optional header is too short (" + platform::decimalText(optionalSize) + L" bytes)");
    const std::uint32_t directoryCount = file.u32(optional + countAt, L"the data directory count");
    // A count above 16 is read as 16; lower counts are kept, so directory() treats entries past
    // them as absent.
    image.m_directoryCount = std::min<std::size_t>(directoryCount, kMaxDirectories);
    image.m_directories = optional + fixedSize;
    // For example a PE32 header with 16 directories needs 96 + 16 × 8 = 224 bytes.
    if (fixedSize + 8 * image.m_directoryCount > optionalSize)
        image.refuse(L"its data directories run past the optional header");

    // These four fields lie at the same offsets in both formats.
    image.m_sizeOfInitializedData = file.u32(optional + 8, L"the size of initialized data");
    image.m_sectionAlignment = file.u32(optional + 32, L"the section alignment");
    image.m_fileAlignment = file.u32(optional + 36, L"the file alignment");
    image.m_sizeOfHeaders = file.u32(optional + 60, L"the size of the headers");
    if (!isPowerOfTwo(image.m_sectionAlignment))
        image.refuse(L"its section alignment " + hexText(image.m_sectionAlignment) + L" is not a power of two");
    // The file alignment must also be at most 64 KB and no larger than the section alignment.
    if (!isPowerOfTwo(image.m_fileAlignment) || image.m_fileAlignment > 0x10000 ||
        image.m_fileAlignment > image.m_sectionAlignment)
        image.refuse(L"its file alignment " + hexText(image.m_fileAlignment) +
                     L" is not a power of two of at most 64 KB and the section alignment");

    if (sectionCount == 0) image.refuse(L"it has no sections");
    // The table follows the optional header's declared size, which may exceed the fixed part and
    // directories.
    image.m_sectionTable = optional + optionalSize;
    file.require(image.m_sectionTable, 40ull * sectionCount, L"the section table");
    if (image.m_sizeOfHeaders > file.size())
        image.refuse(L"its headers (" + platform::decimalText(image.m_sizeOfHeaders) +
                     L" bytes) run past the end of the file");
    // The section table must lie inside the headers, whose size the loader maps as the first part.
    if (image.m_sectionTable + 40ull * sectionCount > image.m_sizeOfHeaders)
        image.refuse(L"its section table runs past the headers (" + platform::decimalText(image.m_sizeOfHeaders) +
                     L" bytes)");

    image.m_imageDataEnd = image.m_sizeOfHeaders;
    // In memory the headers come first, then the sections.
    std::uint64_t previousEnd = image.m_sizeOfHeaders;
    for (std::size_t i = 0; i < sectionCount; ++i) {
        const std::size_t at = image.m_sectionTable + 40 * i;
        PeSection section;
        const std::string_view rawName = file.slice(at, 8, L"a section name");
        // A name of all eight bytes has no NUL; find then returns npos and substr keeps it whole.
        section.name = std::string(rawName.substr(0, rawName.find('\0')));
        section.virtualSize = file.u32(at + 8, L"a section's virtual size");
        section.virtualAddress = file.u32(at + 12, L"a section's address");
        section.rawSize = file.u32(at + 16, L"a section's data size");
        section.rawOffset = file.u32(at + 20, L"a section's data offset");
        section.characteristics = file.u32(at + 36, L"a section's characteristics");
        section.headerOffset = at;
        const std::wstring label = sectionName(section.name);
        // A section without data in the file (only zero-filled memory) has nothing to check there
        // and does not move the image's end.
        if (section.rawSize != 0) {
            file.require(section.rawOffset, section.rawSize, label + L"'s data");
            if (section.rawOffset < image.m_sizeOfHeaders) image.refuse(label + L"'s data lies inside the headers");
            image.m_imageDataEnd = std::max<std::uint64_t>(image.m_imageDataEnd,
                                                           std::uint64_t(section.rawOffset) + section.rawSize);
        }
        // The loader maps the sections in ascending order without overlap; an
        // RVA then belongs to one section only.
        const std::uint64_t end = std::uint64_t(section.virtualAddress) + section.extent();
        // Each section must begin at or after the previous one's end rounded up to the section
        // alignment; with alignment 0x1000, a section at 0x1000 reaching 0x234 bytes makes the
        // next start no lower than 0x2000. The first is compared with the headers' size unrounded.
        if (section.virtualAddress < previousEnd || end > 0xFFFFFFFFull)
            image.refuse(label + L" overlaps the headers or the section before it, or lies beyond 4 GB");
        previousEnd = (end + image.m_sectionAlignment - 1) & ~std::uint64_t(image.m_sectionAlignment - 1);
        image.m_sections.push_back(std::move(section));
    }

    const DataDirectory security = image.directory(kSecurityDirectory);
    if (security.address != 0 || security.size != 0) {
        // The signature's address is a file offset, and it must lie in the overlay after every
        // section's data.
        if (security.address < image.m_imageDataEnd || !file.contains(security.address, security.size))
            image.refuse(L"its signature (" + platform::decimalText(security.size) + L" bytes at offset " +
                         platform::decimalText(security.address) + L") lies outside the data after its sections");
    }
    return image;
}

DataDirectory PeImage::directory(std::size_t index) const {
    // A directory past the count reads as address 0 and size 0, as an absent one does.
    if (index >= m_directoryCount) return {};
    const ByteView file(m_bytes, refusal());
    return {file.u32(directoryOffset(index), L"a data directory"), file.u32(directoryOffset(index) + 4, L"a data directory")};
}

std::uint64_t PeImage::virtualEnd() const {
    std::uint64_t end = 0;
    // The highest end over all sections, since sectionOf does not depend on table order.
    for (const PeSection& s : m_sections) end = std::max<std::uint64_t>(end, std::uint64_t(s.virtualAddress) + s.extent());
    return end;
}

int PeImage::sectionOf(std::uint32_t rva) const {
    for (std::size_t i = 0; i < m_sections.size(); ++i) {
        const PeSection& s = m_sections[i];
        // Sections do not overlap in memory (read refused that), so at most one matches.
        if (rva >= s.virtualAddress && std::uint64_t(rva) < std::uint64_t(s.virtualAddress) + s.extent())
            return static_cast<int>(i);
    }
    return -1;
}

std::uint64_t PeImage::fileOffsetOf(std::uint32_t rva, std::uint32_t size, const std::wstring& part) const {
    const int index = sectionOf(rva);
    if (index < 0) refuse(part + L" at RVA " + hexText(rva) + L" lies in no section");
    const PeSection& s = m_sections[static_cast<std::size_t>(index)];
    const std::uint64_t inside = rva - s.virtualAddress;
    // The range must lie in the section's file data, not only its memory: the part of memory past
    // rawSize has no bytes in the file. With rawSize 0x200, 0x20 bytes at offset 0x1F0 into the
    // section end at 0x210 and are refused.
    if (inside + size > s.rawSize)
        refuse(part + L" (" + platform::decimalText(size) + L" bytes at RVA " + hexText(rva) +
               L") lies beyond the data of " + sectionName(s.name));
    return s.rawOffset + inside;
}

std::string_view PeImage::at(std::uint32_t rva, std::uint32_t size, const std::wstring& part) const {
    // Nothing is read of empty data, wherever it is said to lie (a writer may
    // place it at the very end of a section).
    if (size == 0) return std::string_view();
    // fileOffsetOf has placed the range within a section's data, and read checked that data lies
    // within the file.
    return std::string_view(m_bytes).substr(fileOffsetOf(rva, size, part), size);
}

}  // namespace tovik::pack
