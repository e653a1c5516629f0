// Small Windows programs made in memory for the tests and fuzz targets of
// tovik-pack's PE reader and writer: the headers of a PE32 or PE32+ image, the sections
// given, a resource section laid out from a ResourceTree, and bytes after the
// sections (optionally an Authenticode signature's place). Each field is
// where the PE format puts it, so a test can spoil one at a known offset.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pack/LittleEndian.h"
#include "pack/ResourceTree.h"
#include "pack/ResourceWriter.h"

namespace tovik::test {

struct FixtureSection {
    std::string name;
    std::string data;               // its bytes in the file (padded to the file alignment)
    std::uint32_t virtualSize = 0;  // 0: the data's size
    std::uint32_t characteristics = 0x40000040;
    bool resources = false;  // data laid out from the builder's tree at the section's address
};

class PeFixture {
public:
    // Offsets of the fields in every image this builds.
    static constexpr std::size_t kPeOffset = 0x80;
    static constexpr std::size_t kCoff = kPeOffset + 4;
    static constexpr std::size_t kOptional = kCoff + 20;

    bool plus = true;
    std::uint16_t machine = 0x8664;
    std::uint32_t fileAlignment = 0x200;
    std::uint32_t sectionAlignment = 0x1000;
    std::uint32_t headersSize = 0x400;
    std::uint32_t timeStamp = 0x5EADBEEF;
    std::vector<FixtureSection> sections;
    pack::ResourceTree resources;
    std::string overlay;           // after the last section's data
    bool overlayIsSignature = false;  // the security directory names the overlay
    // A section whose data, as given, the resource directory names (-1: none
    // but the one laid out from `resources`).
    int rawResourceSection = -1;

    // A program with code, a resource section from `resources` and (when
    // `relocationsAfter`) a section after it, as the MinGW linker makes them.
    static PeFixture program(bool relocationsAfter) {
        PeFixture fixture;
        fixture.sections.push_back({".text", std::string(0x300, '\xC3'), 0x2F0, 0x60000020, false});
        fixture.sections.push_back({".rsrc", std::string(), 0, 0x40000040, true});
        if (relocationsAfter) fixture.sections.push_back({".reloc", std::string(0x200, '\x77'), 0x20, 0x42000040, false});
        return fixture;
    }

    std::size_t directoryOffset(std::size_t index) const { return kOptional + (plus ? 112 : 96) + 8 * index; }
    std::size_t sectionHeader(std::size_t index) const { return kOptional + optionalSize() + 40 * index; }
    std::size_t optionalSize() const { return (plus ? 112 : 96) + 16 * 8; }

    // The virtual address each section gets: one after the other from the
    // first aligned address after the headers.
    std::vector<std::uint32_t> addresses() const {
        std::vector<std::uint32_t> result;
        std::uint64_t next = pack::alignUp(headersSize, sectionAlignment);
        for (const FixtureSection& s : sections) {
            result.push_back(static_cast<std::uint32_t>(next));
            next = pack::alignUp(next + extentOf(s, static_cast<std::uint32_t>(next)), sectionAlignment);
        }
        return result;
    }

    std::string build() const {
        using namespace pack;
        const std::vector<std::uint32_t> va = addresses();
        std::string file(headersSize, '\0');
        file[0] = 'M';
        file[1] = 'Z';
        putU32(file, 0x3C, kPeOffset);
        file.replace(kPeOffset, 4, std::string("PE\0\0", 4));
        putU16(file, kCoff, machine);
        putU16(file, kCoff + 2, static_cast<std::uint16_t>(sections.size()));
        putU32(file, kCoff + 4, timeStamp);
        putU16(file, kCoff + 16, static_cast<std::uint16_t>(optionalSize()));
        putU16(file, kCoff + 18, plus ? 0x0022 : 0x0102);
        putU16(file, kOptional, plus ? 0x20B : 0x10B);
        putU32(file, kOptional + 16, va.empty() ? 0 : va[0]);  // entry point
        putU32(file, kOptional + 32, sectionAlignment);
        putU32(file, kOptional + 36, fileAlignment);
        putU16(file, kOptional + 68, 3);  // console
        putU32(file, kOptional + 60, headersSize);
        putU32(file, kOptional + (plus ? 108 : 92), 16);

        std::uint64_t initialized = 0;
        std::uint64_t end = headersSize;
        for (std::size_t i = 0; i < sections.size(); ++i) {
            const std::string data = dataOf(sections[i], va[i]);
            const std::uint64_t raw = alignUp(data.size(), fileAlignment);
            const std::size_t header = sectionHeader(i);
            file.replace(header, sections[i].name.size(), sections[i].name);
            putU32(file, header + 8, sections[i].virtualSize ? sections[i].virtualSize : static_cast<std::uint32_t>(data.size()));
            putU32(file, header + 12, va[i]);
            putU32(file, header + 16, static_cast<std::uint32_t>(raw));
            putU32(file, header + 20, static_cast<std::uint32_t>(end));
            putU32(file, header + 36, sections[i].characteristics);
            if (sections[i].resources || static_cast<int>(i) == rawResourceSection) {
                putU32(file, directoryOffset(2), va[i]);
                putU32(file, directoryOffset(2) + 4, static_cast<std::uint32_t>(data.size()));
            }
            if (sections[i].characteristics & 0x40) initialized += raw;
            file += data;
            file.resize(static_cast<std::size_t>(end + raw), '\0');
            end += raw;
        }
        putU32(file, kOptional + 8, static_cast<std::uint32_t>(initialized));
        const std::uint64_t last = sections.empty() ? headersSize
                                                    : va.back() + extentOf(sections.back(), va.back());
        putU32(file, kOptional + 56, static_cast<std::uint32_t>(alignUp(last, sectionAlignment)));
        if (overlayIsSignature) {
            putU32(file, directoryOffset(4), static_cast<std::uint32_t>(file.size()));
            putU32(file, directoryOffset(4) + 4, static_cast<std::uint32_t>(overlay.size()));
        }
        return file + overlay;
    }

private:
    std::string dataOf(const FixtureSection& s, std::uint32_t va) const {
        return s.resources ? pack::ResourceWriter::write(resources, va) : s.data;
    }
    std::uint32_t extentOf(const FixtureSection& s, std::uint32_t va) const {
        return s.virtualSize ? s.virtualSize : static_cast<std::uint32_t>(dataOf(s, va).size());
    }
};

// Numbers read back from built bytes.
inline std::uint32_t u32At(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}
inline std::uint16_t u16At(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) | (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

}  // namespace tovik::test
