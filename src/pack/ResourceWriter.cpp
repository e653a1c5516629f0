/*
 * Turns a ResourceTree into the bytes of a resource section placed at a given RVA. Layout first
 * works out each part's offset from the tree's sizes alone: the root, the type directories, the
 * name directories, the 16-byte data entries, the name strings, and then the resources, each
 * padded to 8. It rejects a section above 0x7FFFFFFF bytes, and ResourceWriter::write then checks
 * that rva plus that size fits in 32 bits. Writer appends the parts in the same order, so the
 * output's length at each part equals Layout's offset for it; the pointers it writes rely on that.
 */
#include "pack/ResourceWriter.h"

#include <vector>

#include "base/LauncherError.h"
#include "pack/LittleEndian.h"

namespace tovik::pack {
namespace {

constexpr std::uint64_t kMaxSectionBytes = 0x7FFFFFFFull;

// A directory is a 16-byte header plus 8 bytes for each entry.
std::uint64_t directorySize(std::size_t entries) { return 16 + 8ull * entries; }

void appendDirectoryHeader(std::string& out, std::size_t named, std::size_t numbered) {
    appendU32(out, 0);  // characteristics
    appendU32(out, 0);  // time stamp: none, so that the same input gives the same bytes
    appendU16(out, 0);  // version
    appendU16(out, 0);
    // Named entries are counted first; since ResourceId orders names before numbers, the entries
    // written after this header come in that same order.
    appendU16(out, static_cast<std::uint16_t>(named));
    appendU16(out, static_cast<std::uint16_t>(numbered));
}

template <class Map>
std::size_t namedCount(const Map& entries) {
    std::size_t named = 0;
    for (const auto& entry : entries)
        if (!entry.first.isNumber()) ++named;
    return named;
}

// Where each part goes, worked out before a byte is written.
class Layout {
public:
    explicit Layout(const ResourceTree& tree) {
        // Example: one numbered type, name and language holding 5 bytes gives the root at 0–24,
        // the type directory at 24–48, the name directory at 48–72 and the data entry at 72–88;
        // with no names the data runs from 88 to 93, and the end is aligned up to 96.
        std::uint64_t offset = directorySize(tree.types().size());
        for (const auto& [type, names] : tree.types()) {
            m_typeDirectories.push_back(offset);
            offset += directorySize(names.size());
        }
        for (const auto& [type, names] : tree.types())
            for (const auto& [name, languages] : names) {
                m_nameDirectories.push_back(offset);
                offset += directorySize(languages.size());
            }
        m_dataEntries = offset;
        std::uint64_t resources = 0;
        for (const auto& [type, names] : tree.types()) {
            countName(type);
            for (const auto& [name, languages] : names) {
                countName(name);
                for (const auto& entry : languages) {
                    countName(entry.first);
                    ++resources;
                }
            }
        }
        // Each resource has a 16-byte data entry; the names follow, and the data starts at the
        // next multiple of 8.
        m_names = m_dataEntries + 16 * resources;
        m_data = alignUp(m_names + m_nameBytes, 8);
        offset = m_data;
        for (const auto& [type, names] : tree.types())
            for (const auto& [name, languages] : names)
                for (const auto& [language, data] : languages) offset = alignUp(offset + data.bytes.size(), 8);
        m_end = offset;
        // Because the end stays within 0x7FFFFFFF, the uint32 casts in the accessors below lose
        // nothing.
        if (m_end > kMaxSectionBytes)
            throw LauncherError(L"the resources come to more than a resource section can hold (2 GB)");
    }

    std::uint32_t typeDirectory(std::size_t i) const { return static_cast<std::uint32_t>(m_typeDirectories[i]); }
    std::uint32_t nameDirectory(std::size_t i) const { return static_cast<std::uint32_t>(m_nameDirectories[i]); }
    std::uint32_t dataEntries() const { return static_cast<std::uint32_t>(m_dataEntries); }
    std::uint32_t names() const { return static_cast<std::uint32_t>(m_names); }
    std::uint32_t data() const { return static_cast<std::uint32_t>(m_data); }
    std::uint64_t end() const { return m_end; }

private:
    void countName(const ResourceId& id) {
        // A name takes a 16-bit length plus its UTF-16 units, with no terminator, and is counted
        // once for each entry that uses it.
        if (!id.isNumber()) m_nameBytes += 2 + 2ull * id.name().size();
    }

    std::vector<std::uint64_t> m_typeDirectories;
    std::vector<std::uint64_t> m_nameDirectories;
    std::uint64_t m_dataEntries = 0;
    std::uint64_t m_names = 0;
    std::uint64_t m_nameBytes = 0;
    std::uint64_t m_data = 0;
    std::uint64_t m_end = 0;
};

class Writer {
public:
    // m_nextName starts at the names' offset and advances as each named entry is written.
    Writer(const Layout& layout, std::uint32_t rva) : m_layout(layout), m_rva(rva), m_nextName(layout.names()) {}

    std::string write(const ResourceTree& tree) {
        std::string out;
        // The root: one entry per type.
        appendDirectoryHeader(out, namedCount(tree.types()), tree.types().size() - namedCount(tree.types()));
        std::size_t index = 0;
        // Directory targets carry the high bit; type and name directories are taken in the order
        // Layout assigned them.
        for (const auto& entry : tree.types()) addEntry(out, entry.first, kEntryHighBit | m_layout.typeDirectory(index++));
        // Each type's directory: one entry per name.
        std::size_t nameIndex = 0;
        for (const auto& [type, names] : tree.types()) {
            appendDirectoryHeader(out, namedCount(names), names.size() - namedCount(names));
            for (const auto& entry : names) addEntry(out, entry.first, kEntryHighBit | m_layout.nameDirectory(nameIndex++));
        }
        // Each name's directory: one entry per language, pointing at its data entry.
        std::uint32_t dataEntry = m_layout.dataEntries();
        for (const auto& [type, names] : tree.types())
            for (const auto& [name, languages] : names) {
                appendDirectoryHeader(out, namedCount(languages), languages.size() - namedCount(languages));
                for (const auto& entry : languages) {
                    // Language entries point at data entries without the high bit; the data
                    // entries are 16 bytes each and follow one another in this same loop order.
                    addEntry(out, entry.first, dataEntry);
                    dataEntry += 16;
                }
            }
        // The data entries: each resource's RVA, size and code page.
        std::uint64_t data = m_layout.data();
        for (const auto& [type, names] : tree.types())
            for (const auto& [name, languages] : names)
                for (const auto& [language, resource] : languages) {
                    // Each data entry holds the absolute RVA of the resource's bytes, not a
                    // section offset, and its fourth field is left zero; `data` advances exactly
                    // as Layout's end loop did.
                    appendU32(out, static_cast<std::uint32_t>(m_rva + data));
                    appendU32(out, static_cast<std::uint32_t>(resource.bytes.size()));
                    appendU32(out, resource.codePage);
                    appendU32(out, 0);
                    data = alignUp(data + resource.bytes.size(), 8);
                }
        // The names, in the order the entries took them.
        out += m_nameBytes;
        padTo(out, 8);
        for (const auto& [type, names] : tree.types())
            for (const auto& [name, languages] : names)
                for (const auto& [language, resource] : languages) {
                    out += resource.bytes;
                    padTo(out, 8);
                }
        return out;
    }

private:
    // One directory entry; a name is written to the names' part.
    void addEntry(std::string& out, const ResourceId& id, std::uint32_t target) {
        if (id.isNumber()) {
            appendU32(out, id.number());
        } else {
            appendU32(out, kEntryHighBit | m_nextName);
            appendU16(m_nameBytes, static_cast<std::uint16_t>(id.name().size()));
            for (char16_t unit : id.name()) appendU16(m_nameBytes, static_cast<std::uint16_t>(unit));
            m_nextName += static_cast<std::uint32_t>(2 + 2 * id.name().size());
        }
        appendU32(out, target);
    }

    const Layout& m_layout;
    std::uint32_t m_rva;
    std::uint32_t m_nextName;
    std::string m_nameBytes;
};

}  // namespace

std::string ResourceWriter::write(const ResourceTree& tree, std::uint32_t rva) {
    const Layout layout(tree);
    // The section's end must fit in 32 bits: with rva 0xFFFFF000, an end of 0x2000 is refused.
    if (std::uint64_t(rva) + layout.end() > 0xFFFFFFFFull)
        throw LauncherError(L"the resources would lie beyond 4 GB in memory");
    return Writer(layout, rva).write(tree);
}

}  // namespace tovik::pack
