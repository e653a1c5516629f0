/*
 * Walks a program's resource directories from the root through types, names and languages, copies
 * each resource's bytes into a ResourceTree, and records where the directory and the data lay.
 * read finds the section that holds the directory and gives Walk a view from the directory's start
 * to the end of that section's raw data. Walk recurses three levels deep and checks each field
 * through that view. The state it keeps across the whole walk (visited offsets, the entry count
 * and the byte total) bounds its work.
 */
#include "pack/ResourceReader.h"

#include <algorithm>
#include <set>
#include <string>

#include "pack/ByteView.h"
#include "pack/HexText.h"
#include "platform/DecimalText.h"

namespace tovik::pack {
namespace {

const wchar_t* const kLevelNames[] = {L"type", L"name", L"language"};

class Walk {
public:
    Walk(const PeImage& image, ByteView section, ResourceSectionContents& contents)
        : m_image(image), m_section(section), m_contents(contents) {}

    // `offset` counts from the directory's start; level 0 is types, 1 names and 2 languages, and
    // `type` and `name` carry the ids from the levels above, so both are set at level 2.
    void directory(std::uint32_t offset, int level, const ResourceId* type, const ResourceId* name) {
        visit(offset, L"a resource directory");
        const std::wstring part = L"the resource directory at " + hexText(offset);
        m_section.require(offset, 16, part);
        // The header's last two 16-bit fields are the named and the numbered entry counts; their
        // sum goes into the total for all directories, which is checked before the entries are
        // required to fit.
        const std::uint32_t count = std::uint32_t(m_section.u16(offset + 12, part)) + m_section.u16(offset + 14, part);
        m_entries += count;
        if (m_entries > ResourceReader::kMaxEntries)
            m_section.refuse(L"its resource directories hold more than " +
                             platform::decimalText(ResourceReader::kMaxEntries) + L" entries");
        m_section.require(offset + 16, 8ull * count, part + L"'s entries");
        // Duplicate ids within one directory are refused; the same id may still appear under
        // different parents.
        std::set<ResourceId> seen;
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t at = offset + 16 + 8 * i;
            const ResourceId id = identifier(m_section.u32(at, part), level);
            if (!seen.insert(id).second)
                m_section.refuse(std::wstring(L"a resource ") + kLevelNames[level] + L" appears twice in " + part);
            const std::uint32_t target = m_section.u32(at + 4, part);
            const bool isDirectory = (target & kEntryHighBit) != 0;
            // Levels 0 and 1 must point at subdirectories (high bit set), and level 2 at data
            // entries (high bit clear).
            if (isDirectory != (level < 2))
                m_section.refuse(part + (level < 2 ? L" has a resource where a directory belongs"
                                                   : L" has a directory where a resource belongs"));
            if (level == 0) directory(target & ~kEntryHighBit, 1, &id, nullptr);
            else if (level == 1) directory(target & ~kEntryHighBit, 2, type, &id);
            else leaf(target, *type, *name, id);
        }
    }

private:
    void visit(std::uint32_t offset, const wchar_t* what) {
        // Directories and data entries share one set of offsets, so a loop, two entries that reach
        // the same part, or a directory reused as a data entry is refused.
        if (!m_visited.insert(offset).second)
            m_section.refuse(std::wstring(what) + L" at " + hexText(offset) + L" is reached twice");
    }

    ResourceId identifier(std::uint32_t field, int level) {
        const std::wstring what = std::wstring(L"a resource ") + kLevelNames[level];
        // With the high bit clear the field is a number, which must fit in 16 bits; with it set,
        // the field is the offset of a 16-bit length followed by that many little-endian UTF-16
        // units. Name strings are not visited, so two entries may share one.
        if ((field & kEntryHighBit) == 0) {
            if (field > 0xFFFF) m_section.refuse(what + L" number " + platform::decimalText(field) + L" is beyond 65535");
            return ResourceId(static_cast<std::uint16_t>(field));
        }
        const std::uint32_t offset = field & ~kEntryHighBit;
        const std::wstring text = std::wstring(L"the text of a resource ") + kLevelNames[level];
        const std::uint16_t length = m_section.u16(offset, text);
        const std::string_view units = m_section.slice(offset + 2, 2ull * length, text);
        std::u16string name;
        name.reserve(length);
        for (std::size_t i = 0; i < length; ++i)
            name += static_cast<char16_t>(static_cast<unsigned char>(units[2 * i]) |
                                          (static_cast<unsigned char>(units[2 * i + 1]) << 8));
        return ResourceId(std::move(name));
    }

    void leaf(std::uint32_t offset, const ResourceId& type, const ResourceId& name, const ResourceId& language) {
        visit(offset, L"a resource data entry");
        const std::wstring part = L"the resource data entry at " + hexText(offset);
        const std::uint32_t rva = m_section.u32(offset, part);
        const std::uint32_t size = m_section.u32(offset + 4, part);
        const std::uint32_t codePage = m_section.u32(offset + 8, part);
        // The running total of sizes is compared with the file's length before this resource's
        // bytes are copied.
        m_bytes += size;
        if (m_bytes > m_image.bytes().size()) m_section.refuse(L"its resources hold more bytes than the file");
        ResourceData data;
        data.bytes = std::string(m_image.at(rva, size, L"the data of a resource"));
        data.codePage = codePage;
        m_contents.tree.set(type, name, language, std::move(data));
        if (size != 0) m_contents.ranges.emplace_back(rva, size);
    }

    const PeImage& m_image;
    ByteView m_section;
    ResourceSectionContents& m_contents;
    std::set<std::uint32_t> m_visited;
    std::size_t m_entries = 0;
    std::uint64_t m_bytes = 0;
};

}  // namespace

ResourceSectionContents ResourceReader::read(const PeImage& image) {
    ResourceSectionContents contents;
    const DataDirectory directory = image.directory(PeImage::kResourceDirectory);
    // With no resource directory, the tree and the ranges stay empty.
    if (directory.address == 0) return contents;
    const int index = image.sectionOf(directory.address);
    const ByteView file(image.bytes(), image.refusal());
    if (index < 0) file.refuse(L"its resource directory at RVA " + hexText(directory.address) + L" lies in no section");
    const PeSection& section = image.sections()[static_cast<std::size_t>(index)];
    const std::uint32_t inside = directory.address - section.virtualAddress;
    if (inside >= section.rawSize)
        file.refuse(L"its resource directory at RVA " + hexText(directory.address) + L" lies beyond its section's data");
    // Offsets in the directories count from the directory's start, up to the
    // end of the data of the section that holds it.
    const ByteView resources = file.sub(std::uint64_t(section.rawOffset) + inside, section.rawSize - inside,
                                        L"the resource section");
    // The directory's range is clipped to the section's remaining raw data: with rawSize 0x1000,
    // the directory 0x200 in and a declared size of 0x2000, the range's size is 0xE00.
    contents.ranges.emplace_back(directory.address, std::min<std::uint32_t>(directory.size, section.rawSize - inside));
    Walk(image, resources, contents).directory(0, 0, nullptr, nullptr);
    return contents;
}

}  // namespace tovik::pack
