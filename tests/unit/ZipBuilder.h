// A small zip writer for the jar tests: stored and deflated entries, data
// descriptors, ZIP64 records, a comment, and the offsets of every record so
// that a test can damage one field.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestDeflate.h"

namespace tovik::test {

// Writes the low byte first, as zip fields are little-endian: 0x4b50 becomes the bytes 0x50, 0x4B.
// Bits above the lowest 16 are dropped by the masks.
inline void put16(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}
// Writes the low half first, so 0x04034b50 becomes 50 4B 03 04.
inline void put32(std::string& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}
// Writes the low 32 bits, then the high 32 bits.
inline void put64(std::string& out, std::uint64_t value) {
    put32(out, static_cast<std::uint32_t>(value));
    put32(out, static_cast<std::uint32_t>(value >> 32));
}

// Overwrites a little-endian field of `size` bytes at `at`.
inline void setField(std::string& bytes, std::size_t at, std::size_t size, std::uint64_t value) {
    // Checked before any byte is written, so a field that does not fit leaves the bytes unchanged.
    if (at + size > bytes.size()) throw std::out_of_range("field beyond the bytes");
    for (std::size_t i = 0; i < size; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}
inline std::uint64_t getField(const std::string& bytes, std::size_t at, std::size_t size) {
    std::uint64_t value = 0;
    // Reads from the highest byte down, shifting each one in below the bytes already read: bytes
    // 50 4B with size 2 give 0x4b50. bytes.at throws if the field runs past the end.
    for (std::size_t i = size; i-- > 0;) value = value << 8 | static_cast<unsigned char>(bytes.at(at + i));
    return value;
}

// Field offsets within the records.
namespace zipfield {
// Offsets count from the record's signature and follow the order finish writes. For example, the
// name starts at 46, right after the 46-byte fixed part.
inline constexpr std::size_t kCentralFlags = 8, kCentralMethod = 10, kCentralCrc = 16, kCentralCompressedSize = 20,
                             kCentralSize = 24, kCentralNameLength = 28, kCentralExtraLength = 30,
                             kCentralLocalOffset = 42, kCentralName = 46;
// These follow signature, version, flags, method, time and date, CRC and the two sizes:
// 4+2+2+2+4+4+4+4 = 26.
inline constexpr std::size_t kLocalNameLength = 26, kLocalExtraLength = 28;
// kEndEntries is the total count at 10, not the count for this disk at 8.
inline constexpr std::size_t kEndEntries = 10, kEndDirectorySize = 12, kEndDirectoryOffset = 16,
                             kEndCommentLength = 20;
// These come after the signature, the 8-byte record size, two versions and two disk numbers:
// 4+8+2+2+4+4 = 24 puts the disk's entry count at 24 and the total count at 32.
inline constexpr std::size_t kZip64EndEntries = 32, kZip64EndDirectorySize = 40, kZip64EndDirectoryOffset = 48;
}  // namespace zipfield

// add only queues entries. finish writes them all in add order and records where each record
// landed. Entries are never removed, so a second finish writes the same entries again and replaces
// the Layout.
class ZipBuilder {
public:
    // The values are the method codes written into the headers.
    enum Method { kStored = 0, kDeflated = 8 };

    // Every offset is absolute within the string finish returned.
    struct Layout {
        std::vector<std::size_t> local;    // each entry's local header
        std::vector<std::size_t> data;     // each entry's data
        std::vector<std::size_t> central;  // each entry's directory record
        std::size_t directory = 0;
        std::size_t zip64End = 0;  // 0 when not written
        std::size_t end = 0;
    };

    // Every entry and the end with ZIP64 records (sizes and offsets only there).
    bool zip64 = false;

    // An entry; `descriptor` leaves the local header's sizes and CRC to a data
    // descriptor after the data, as the JDK's jar tool writes deflated entries.
    void add(const std::string& name, const std::string& data, Method method = kStored, bool descriptor = false) {
        // The name and data are copied into the entry, so the caller's strings may change after
        // the call.
        m_entries.push_back({name, data, method, descriptor});
    }

    // Local headers and data go straight into out. Directory records go into a separate string,
    // because their absolute offsets are unknown until all the data is written. Their positions
    // within that string are kept and shifted once the directory is placed.
    std::string finish(const std::string& comment = "") {
        std::string out;
        std::string directory;
        m_layout = Layout();
        for (const Entry& entry : m_entries) {
            // The CRC and the uncompressed size always come from the original data; only the
            // written bytes and the compressed size come from the deflated form.
            const std::string stored = entry.method == kDeflated ? deflateRaw(entry.data) : entry.data;
            const std::uint32_t crc = crcOf(entry.data);
            // Flag bit 3 tells a reader that the CRC and sizes follow the data.
            const std::uint16_t flags = entry.descriptor ? 0x0008 : 0;
            const std::size_t localAt = out.size();
            m_layout.local.push_back(localAt);

            put32(out, 0x04034b50);
            // 45 is the version needed for ZIP64 and 20 the version otherwise.
            put16(out, zip64 ? 45 : 20);
            put16(out, flags);
            put16(out, entry.method);
            put32(out, 0);  // time and date
            const bool inDescriptor = entry.descriptor;
            put32(out, inDescriptor ? 0 : crc);
            // A descriptor wins over ZIP64: its fields stay 0 here, although the ZIP64 extra below
            // still carries the sizes. Under ZIP64 alone, 0xFFFFFFFF sends a reader to the extra
            // field.
            put32(out, inDescriptor ? 0 : zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(stored.size()));
            put32(out, inDescriptor ? 0 : zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(entry.data.size()));
            put16(out, static_cast<std::uint32_t>(entry.name.size()));
            // 20 = the 4-byte extra header + two 8-byte sizes.
            put16(out, zip64 ? 20 : 0);
            out += entry.name;
            if (zip64) {
                // This is the ZIP64 extra, id 0x0001, with the uncompressed size before the
                // compressed size.
                put16(out, 0x0001);
                put16(out, 16);
                put64(out, entry.data.size());
                put64(out, stored.size());
            }
            m_layout.data.push_back(out.size());
            out += stored;
            // The descriptor always uses 32-bit sizes, even in ZIP64 mode.
            if (entry.descriptor) {
                put32(out, 0x08074b50);
                put32(out, crc);
                put32(out, static_cast<std::uint32_t>(stored.size()));
                put32(out, static_cast<std::uint32_t>(entry.data.size()));
            }

            std::string& d = directory;
            m_centralInDirectory.push_back(d.size());
            put32(d, 0x02014b50);
            put16(d, zip64 ? 45 : 20);
            put16(d, zip64 ? 45 : 20);
            put16(d, flags);
            put16(d, entry.method);
            put32(d, 0);
            put32(d, crc);
            put32(d, zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(stored.size()));
            put32(d, zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(entry.data.size()));
            put16(d, static_cast<std::uint32_t>(entry.name.size()));
            // 28 = the 4-byte extra header + three 8-byte values: both sizes and the local
            // header's offset.
            put16(d, zip64 ? 28 : 0);
            put16(d, 0);  // comment
            put16(d, 0);  // disk
            put16(d, 0);  // internal attributes
            put32(d, 0);  // external attributes
            put32(d, zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(localAt));
            d += entry.name;
            if (zip64) {
                put16(d, 0x0001);
                put16(d, 24);
                put64(d, entry.data.size());
                put64(d, stored.size());
                put64(d, localAt);
            }
        }
        m_layout.directory = out.size();
        // The shift turns offsets within the directory into offsets in out. The scratch list is
        // cleared so a later finish starts empty.
        for (std::size_t at : m_centralInDirectory) m_layout.central.push_back(m_layout.directory + at);
        m_centralInDirectory.clear();
        out += directory;
        const std::uint64_t count = m_entries.size();
        // The ZIP64 end record is 56 bytes, and its size field of 44 counts the bytes after its
        // first 12. The locator after it points back to zipEnd64 and gives one disk in total.
        if (zip64) {
            m_layout.zip64End = out.size();
            put32(out, 0x06064b50);
            put64(out, 44);
            put16(out, 45);
            put16(out, 45);
            put32(out, 0);
            put32(out, 0);
            put64(out, count);
            put64(out, count);
            put64(out, directory.size());
            put64(out, m_layout.directory);
            put32(out, 0x07064b50);
            put32(out, 0);
            put64(out, m_layout.zip64End);
            put32(out, 1);
        }
        m_layout.end = out.size();
        put32(out, 0x06054b50);
        put16(out, 0);
        put16(out, 0);
        // Under ZIP64 the counts and the directory's place are all-ones, so a reader takes them
        // from the ZIP64 record.
        put16(out, zip64 ? 0xFFFF : static_cast<std::uint32_t>(count));
        put16(out, zip64 ? 0xFFFF : static_cast<std::uint32_t>(count));
        put32(out, zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(directory.size()));
        put32(out, zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(m_layout.directory));
        put16(out, static_cast<std::uint32_t>(comment.size()));
        out += comment;
        return out;
    }

    // Where the records of the last finished zip lie.
    const Layout& layout() const { return m_layout; }

private:
    struct Entry {
        std::string name;
        std::string data;
        Method method;
        bool descriptor;
    };
    std::vector<Entry> m_entries;
    // This holds offsets only while finish runs.
    std::vector<std::size_t> m_centralInDirectory;
    Layout m_layout;
};

}  // namespace tovik::test
