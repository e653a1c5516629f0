/*
 * Writes a PE image anew with a given resource tree. Rewrite starts from the image's bytes up to
 * imageDataEnd, so any signature and appended data are left out; run then clears the signature's
 * directory entry and the symbol table pointer, and writes the resources either in place in a
 * section that holds only resources or in a new section after the image, clearing the old ones. It
 * then updates SizeOfInitializedData, SizeOfImage and the time stamp from a working copy of the
 * section table, appends the given data and computes the checksum last, over everything. Each call
 * reads the PeImage and the old resource ranges without changing them.
 */
#include "pack/PeRewriter.h"

#include <algorithm>
#include <vector>

#include "base/LauncherError.h"
#include "pack/LittleEndian.h"
#include "pack/PeChecksum.h"
#include "pack/ResourceWriter.h"

namespace tovik::pack {
namespace {

constexpr std::uint32_t kInitializedData = 0x00000040;
constexpr std::uint32_t kMemoryRead = 0x40000000;
constexpr std::size_t kSectionHeaderSize = 40;

// The section that holds only the resources: it begins where the resource
// directory does, bears the linkers' name for it, and holds every resource's
// data. Its whole content may then be replaced.
int resourceOnlySection(const PeImage& image, const ResourceSectionContents& old) {
    const DataDirectory directory = image.directory(PeImage::kResourceDirectory);
    // No resource directory, or one outside every section, means there is no section to reuse.
    if (directory.address == 0) return -1;
    const int index = image.sectionOf(directory.address);
    if (index < 0) return -1;
    const PeSection& section = image.sections()[static_cast<std::size_t>(index)];
    // The section must begin exactly at the resource directory and be named ".rsrc".
    if (section.virtualAddress != directory.address || section.name != ".rsrc") return -1;
    // Every old resource's data must lie in this section's file data; only then does replacing the
    // whole content lose nothing else.
    for (const auto& [rva, size] : old.ranges)
        if (rva < section.virtualAddress || std::uint64_t(rva) + size > std::uint64_t(section.virtualAddress) + section.rawSize)
            return -1;
    return index;
}

bool lastInFile(const PeImage& image, std::size_t index) {
    const PeSection& section = image.sections()[index];
    for (std::size_t i = 0; i < image.sections().size(); ++i) {
        const PeSection& other = image.sections()[i];
        // Another section whose data ends past this one's start means this is not the last in the
        // file.
        if (i != index && other.rawSize != 0 && std::uint64_t(other.rawOffset) + other.rawSize > section.rawOffset)
            return false;
    }
    return true;
}

class Rewrite {
public:
    Rewrite(const PeImage& image, const ResourceSectionContents& old)
        : m_image(image), m_old(old), m_sections(image.sections()),
          // Only the image itself: a signature and appended data stay behind.
          m_out(image.bytes().substr(0, static_cast<std::size_t>(image.imageDataEnd()))),
          m_initializedData(image.sizeOfInitializedData()) {}

    RewrittenProgram run(const ResourceTree& resources, std::uint32_t timeDateStamp, std::string_view appended) {
        RewrittenProgram result;
        // The resource entry is directory index 2, so at least three entries are needed to point
        // at the new resources.
        if (m_image.directoryCount() <= PeImage::kResourceDirectory)
            throw LauncherError(m_image.name() + L" has no entry for resources in its data directory");
        // The signature has been left out with the overlay; its directory entry must no longer
        // point at it.
        result.signatureRemoved = removeSignature();
        dropSymbolTable();

        const int index = resourceOnlySection(m_image, m_old);
        // Writing in place is tried first; when it does not fit, the index still tells
        // clearOldResources which section to clear.
        if (index >= 0 && tryInPlace(static_cast<std::size_t>(index), resources)) {
            result.resourcesInPlace = true;
        } else {
            appendSection(resources);
            clearOldResources(index);
        }
        // The running total may go negative or past 32 bits after sections shrink or grow, hence
        // the clamp.
        putU32(m_out, m_image.sizeOfInitializedDataOffset(),
               static_cast<std::uint32_t>(std::clamp<std::int64_t>(m_initializedData, 0, 0xFFFFFFFF)));
        putU32(m_out, m_image.sizeOfImageOffset(), sizeOfImage());
        putU32(m_out, m_image.timeDateStampOffset(), timeDateStamp);
        // The image ends here, so appended data (a jar) begins at this offset, which pack records.
        result.appendedAt = m_out.size();
        m_out.append(appended);
        putU32(m_out, m_image.checksumOffset(), 0);
        // Computed last, since the checksum covers every field written above and the appended
        // data.
        putU32(m_out, m_image.checksumOffset(), peChecksum(m_out, m_image.checksumOffset()));
        result.bytes = std::move(m_out);
        return result;
    }

private:
    bool removeSignature() {
        const DataDirectory security = m_image.directory(PeImage::kSecurityDirectory);
        if (security.address == 0 && security.size == 0) return false;
        putU32(m_out, m_image.directoryOffset(PeImage::kSecurityDirectory), 0);
        putU32(m_out, m_image.directoryOffset(PeImage::kSecurityDirectory) + 4, 0);
        return true;
    }

    // A COFF symbol table (debugging information a linker leaves in a program
    // it did not strip; images do not use it) lies after the sections, which
    // are all that is kept: the header no longer points at it.
    void dropSymbolTable() {
        putU32(m_out, m_image.symbolTableOffset(), 0);
        putU32(m_out, m_image.symbolTableOffset() + 4, 0);
    }

    bool tryInPlace(std::size_t index, const ResourceTree& resources) {
        PeSection& section = m_sections[index];
        // The tree is written for the section's own address, so the RVAs inside it are right for
        // where it lies.
        const std::string bytes = ResourceWriter::write(resources, section.virtualAddress);
        const bool lastInMemory = index + 1 == m_sections.size();
        std::uint32_t rawSize = section.rawSize;
        // Only a section last both in memory and in file may change its size, since nothing
        // follows it. The output is cut at its data, and the replace below then appends.
        if (lastInMemory && lastInFile(m_image, index)) {
            // The last section grows or shrinks as it needs.
            rawSize = static_cast<std::uint32_t>(alignUp(bytes.size(), m_image.fileAlignment()));
            if (std::uint64_t(section.rawOffset) + rawSize > 0xFFFFFFFFull) return false;
            m_out.resize(section.rawOffset);
            m_initializedData += std::int64_t(rawSize) - section.rawSize;
        } else {
            // Elsewhere it must fit in its data and before the next section.
            const std::uint64_t room = lastInMemory ? bytes.size()
                                                    : m_sections[index + 1].virtualAddress - std::uint64_t(section.virtualAddress);
            if (bytes.size() > section.rawSize || bytes.size() > room) return false;
        }
        std::string content = bytes;
        // Zero padding up to rawSize overwrites whatever old bytes lay there.
        content.resize(rawSize, '\0');
        m_out.replace(section.rawOffset, content.size(), content);
        // The exact size of the new data becomes the section's virtual size and the directory's
        // size.
        section.virtualSize = static_cast<std::uint32_t>(bytes.size());
        section.rawSize = rawSize;
        putU32(m_out, section.headerOffset + 8, section.virtualSize);
        putU32(m_out, section.headerOffset + 16, section.rawSize);
        setDirectory(section.virtualAddress, section.virtualSize);
        return true;
    }

    void appendSection(const ResourceTree& resources) {
        const std::size_t header = m_image.sectionTableEnd();
        // The new 40-byte header must fit within the headers over bytes that are all zero, and the
        // section count must stay within 16 bits.
        if (header + kSectionHeaderSize > m_image.sizeOfHeaders() ||
            m_out.find_first_not_of('\0', header) < header + kSectionHeaderSize || m_sections.size() >= 0xFFFF)
            throw LauncherError(m_image.name() + L" has no room in its headers for another section");
        // The new section goes after the highest end of any section in memory, rounded up to the
        // section alignment.
        const std::uint64_t address = alignUp(m_image.virtualEnd(), m_image.sectionAlignment());
        if (address > 0xFFFFFFFFull) throw LauncherError(m_image.name() + L" has no room in memory for another section");
        const std::string bytes = ResourceWriter::write(resources, static_cast<std::uint32_t>(address));
        // The data starts at the output's end rounded up to the file alignment; 0x5A10 bytes with
        // alignment 0x200 give 0x5C00.
        const std::uint64_t offset = alignUp(m_out.size(), m_image.fileAlignment());
        const std::uint64_t rawSize = alignUp(bytes.size(), m_image.fileAlignment());
        if (offset + rawSize > 0xFFFFFFFFull) throw LauncherError(m_image.name() + L" would grow beyond 4 GB");
        m_out.resize(static_cast<std::size_t>(offset), '\0');
        m_out += bytes;
        m_out.resize(static_cast<std::size_t>(offset + rawSize), '\0');

        PeSection section;
        section.name = ".rsrc";
        section.virtualSize = static_cast<std::uint32_t>(bytes.size());
        section.virtualAddress = static_cast<std::uint32_t>(address);
        section.rawSize = static_cast<std::uint32_t>(rawSize);
        section.rawOffset = static_cast<std::uint32_t>(offset);
        section.characteristics = kInitializedData | kMemoryRead;
        section.headerOffset = header;
        // The standard 40-byte section header: the name padded to 8 bytes, virtual size and
        // address, data size and offset, two offsets and two counts left 0, then the
        // characteristics.
        std::string entry(".rsrc\0\0\0", 8);
        appendU32(entry, section.virtualSize);
        appendU32(entry, section.virtualAddress);
        appendU32(entry, section.rawSize);
        appendU32(entry, section.rawOffset);
        appendU32(entry, 0);  // relocations
        appendU32(entry, 0);  // line numbers
        appendU16(entry, 0);
        appendU16(entry, 0);
        appendU32(entry, section.characteristics);
        m_out.replace(header, entry.size(), entry);
        m_sections.push_back(section);
        // The count is taken from the working table, which now includes the new section.
        putU16(m_out, m_image.sectionCountOffset(), static_cast<std::uint16_t>(m_sections.size()));
        m_initializedData += rawSize;
        setDirectory(section.virtualAddress, section.virtualSize);
    }

    // Nothing of the old resources stays in the file: the section that held
    // only them is zeroed whole (and renamed, so that one section is named
    // for the resources); otherwise the directory and each resource's data.
    void clearOldResources(int index) {
        if (index >= 0) {
            const PeSection& section = m_image.sections()[static_cast<std::size_t>(index)];
            // The whole file data of the old resource-only section is zeroed, and its header
            // renamed so that only the new section bears ".rsrc".
            std::fill(m_out.begin() + section.rawOffset, m_out.begin() + section.rawOffset + section.rawSize, '\0');
            m_out.replace(section.headerOffset, 8, std::string(".oldrsrc", 8));
            return;
        }
        for (const auto& [rva, size] : m_old.ranges) {
            // Otherwise each old range is zeroed where it lies, in whichever section holds it.
            const std::uint64_t offset = m_image.fileOffsetOf(rva, size, L"old resources");
            std::fill(m_out.begin() + static_cast<std::ptrdiff_t>(offset),
                      m_out.begin() + static_cast<std::ptrdiff_t>(offset + size), '\0');
        }
    }

    void setDirectory(std::uint32_t address, std::uint32_t size) {
        putU32(m_out, m_image.directoryOffset(PeImage::kResourceDirectory), address);
        putU32(m_out, m_image.directoryOffset(PeImage::kResourceDirectory) + 4, size);
    }

    std::uint32_t sizeOfImage() const {
        std::uint64_t end = 0;
        // Reads the working table, so a new section or a changed virtual size is counted, and
        // rounds the end up to the section alignment.
        for (const PeSection& s : m_sections) end = std::max<std::uint64_t>(end, std::uint64_t(s.virtualAddress) + s.extent());
        const std::uint64_t size = alignUp(end, m_image.sectionAlignment());
        if (size > 0xFFFFFFFFull) throw LauncherError(m_image.name() + L" would reach beyond 4 GB in memory");
        return static_cast<std::uint32_t>(size);
    }

    const PeImage& m_image;
    const ResourceSectionContents& m_old;
    std::vector<PeSection> m_sections;
    std::string m_out;
    std::int64_t m_initializedData;
};

}  // namespace

RewrittenProgram PeRewriter::rewrite(const PeImage& image, const ResourceSectionContents& old,
                                     const ResourceTree& resources, std::uint32_t timeDateStamp,
                                     std::string_view appended) {
    // A new Rewrite for each call, so the working table and output start afresh from the image.
    return Rewrite(image, old).run(resources, timeDateStamp, appended);
}

}  // namespace tovik::pack
