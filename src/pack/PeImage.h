// A Windows program (PE file) as tovik-pack reads it: the headers, the
// section table and the data directories, each checked against the file
// before use. Any machine type and both formats (PE32 and PE32+) are read:
// what the tool changes lies in parts that all of them share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tovik::pack {

struct PeSection {
    std::string name;  // up to 8 bytes, without the padding NULs
    std::uint32_t virtualSize = 0;
    std::uint32_t virtualAddress = 0;
    std::uint32_t rawSize = 0;
    std::uint32_t rawOffset = 0;
    std::uint32_t characteristics = 0;
    std::size_t headerOffset = 0;  // where its 40-byte header lies in the file

    // How far the section reaches in memory: its virtual size, or the size of
    // its data when a linker left that 0.
    std::uint32_t extent() const { return virtualSize != 0 ? virtualSize : rawSize; }
};

struct DataDirectory {
    std::uint32_t address = 0;  // an RVA; for the signature, a file offset
    std::uint32_t size = 0;
};

class PeImage {
public:
    static constexpr std::uint64_t kMaxFileBytes = 64ull << 20;
    static constexpr std::size_t kResourceDirectory = 2;
    static constexpr std::size_t kSecurityDirectory = 4;
    static constexpr std::uint32_t kPe32Magic = 0x10B;
    static constexpr std::uint32_t kPe32PlusMagic = 0x20B;

    // Reads and checks the headers; a file that is no PE image is refused
    // with a LauncherError naming `name` and the first fault found.
    static PeImage read(std::string bytes, const std::wstring& name);

    const std::string& bytes() const { return m_bytes; }
    const std::wstring& name() const { return m_name; }
    // "<name> is not a Windows program": the start of every refusal.
    std::wstring refusal() const;

    bool isPe32Plus() const { return m_pe32Plus; }
    std::uint16_t machine() const { return m_machine; }
    std::uint32_t timeDateStamp() const { return m_timeDateStamp; }
    std::uint32_t fileAlignment() const { return m_fileAlignment; }
    std::uint32_t sectionAlignment() const { return m_sectionAlignment; }
    std::uint32_t sizeOfHeaders() const { return m_sizeOfHeaders; }
    std::uint32_t sizeOfInitializedData() const { return m_sizeOfInitializedData; }

    // Offsets of the fields the tool rewrites.
    std::size_t coffHeaderOffset() const { return m_coffHeader; }
    std::size_t optionalHeaderOffset() const { return m_optionalHeader; }
    std::size_t checksumOffset() const { return m_optionalHeader + 64; }
    std::size_t sizeOfImageOffset() const { return m_optionalHeader + 56; }
    std::size_t sizeOfInitializedDataOffset() const { return m_optionalHeader + 8; }
    std::size_t timeDateStampOffset() const { return m_coffHeader + 4; }
    std::size_t symbolTableOffset() const { return m_coffHeader + 8; }
    std::size_t sectionCountOffset() const { return m_coffHeader + 2; }
    // Where the section table ends: a new section's header would go here.
    std::size_t sectionTableEnd() const { return m_sectionTable + 40 * m_sections.size(); }

    const std::vector<PeSection>& sections() const { return m_sections; }
    std::size_t directoryCount() const { return m_directoryCount; }
    DataDirectory directory(std::size_t index) const;
    std::size_t directoryOffset(std::size_t index) const { return m_directories + 8 * index; }

    // The end of what the image is made of: the headers and every section's
    // data. What follows (a signature, appended data) is the overlay.
    std::uint64_t imageDataEnd() const { return m_imageDataEnd; }
    // The end of the last section in memory, before rounding to the section
    // alignment.
    std::uint64_t virtualEnd() const;

    // The index of the section whose memory holds `rva`, or -1.
    int sectionOf(std::uint32_t rva) const;
    // The file's bytes of an RVA range that lies wholly in one section's data
    // (nothing for an empty range); throws the refusal naming `part` otherwise.
    std::string_view at(std::uint32_t rva, std::uint32_t size, const std::wstring& part) const;
    // The file offset of an RVA that lies in a section's data.
    std::uint64_t fileOffsetOf(std::uint32_t rva, std::uint32_t size, const std::wstring& part) const;

private:
    PeImage() = default;
    [[noreturn]] void refuse(const std::wstring& reason) const;

    std::string m_bytes;
    std::wstring m_name;
    bool m_pe32Plus = false;
    std::uint16_t m_machine = 0;
    std::uint32_t m_timeDateStamp = 0;
    std::uint32_t m_fileAlignment = 0;
    std::uint32_t m_sectionAlignment = 0;
    std::uint32_t m_sizeOfHeaders = 0;
    std::uint32_t m_sizeOfInitializedData = 0;
    std::size_t m_coffHeader = 0;
    std::size_t m_optionalHeader = 0;
    std::size_t m_directories = 0;
    std::size_t m_directoryCount = 0;
    std::size_t m_sectionTable = 0;
    std::uint64_t m_imageDataEnd = 0;
    std::vector<PeSection> m_sections;
};

}  // namespace tovik::pack
