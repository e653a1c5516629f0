// A jar (zip) file read natively, before any JVM exists: its directory of
// entries, and the bytes of an entry, stored or deflated. Everything the file
// says about offsets and sizes is checked against the file itself, so a damaged
// or hostile file gives an error text, never a crash, a hang or an allocation
// beyond the caller's limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Files.h"

namespace tovik {

// Where a jar lies inside a larger file (a program that carries one after its
// image): `length` bytes from `offset`. The jar's own offsets count from its
// first byte, as in a jar file of its own.
struct JarSpan {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

class JarFile {
public:
    // Opens the file and reads its directory. On failure returns null and puts a
    // short English reason in `error` ("the file cannot be opened", "the file is
    // empty", "not a zip file", "the zip directory is damaged", ...).
    static std::unique_ptr<JarFile> open(const std::wstring& path, std::wstring& error);
    // The same for the jar that `span` of the file holds: the span is read as
    // if it were the whole file, nothing before or after it. Fails also with
    // "the jar reaches beyond the end of the file" when the file is shorter.
    static std::unique_ptr<JarFile> openSpan(const std::wstring& path, const JarSpan& span, std::wstring& error);

    JarFile(const JarFile&) = delete;
    JarFile& operator=(const JarFile&) = delete;

    // Whether an entry has exactly this name (bytes as stored, usually UTF-8).
    bool hasEntry(const std::string& name) const;

    // The stored name of the entry whose name equals `name` ignoring ASCII case
    // (the JDK finds "META-INF/MANIFEST.MF" so); false when there is none. Of
    // several, the last in the directory, the one that readEntry then reads.
    bool findEntryIgnoringCase(const std::string& name, std::string& storedName) const;

    // Reads and checks the whole entry of exactly this name (of several, the last
    // in the directory, as the JDK does): inflated, and of the size the
    // directory gives. Its CRC-32 is not compared, as the JDK reads such an
    // entry too. False, with `bytes` empty and the reason in `error`, when the
    // entry is missing, truncated, cannot be inflated, is encrypted, compressed
    // another way, or larger than `limit` bytes (refused before anything is
    // allocated).
    bool readEntry(const std::string& name, std::string& bytes, std::wstring& error, std::size_t limit);

    // The entries' names in directory order.
    std::size_t entryCount() const { return m_entries.size(); }
    std::string entryName(std::size_t index) const;

    // Whether the entry's local header and data lie whole within the zip
    // (with the local header's signature); false, with the reason in
    // `error`, when not.
    bool checkEntryPlace(std::size_t index, std::wstring& error);

    // Where the zip itself lies in the file opened (in the file's own
    // offsets): from the first byte its offsets count from to the end of its
    // end record and comment. Anything before it (a script that runs it) or
    // after it lies outside.
    std::uint64_t zipStart() const { return m_start + m_base; }
    std::uint64_t zipEnd() const { return m_start + m_zipEnd; }
    // Whether the zip has ZIP64 records.
    bool isZip64() const { return m_zip64; }
    // Whether a reader that looks for the end record only in the last
    // 65535 + 22 bytes of the whole file (as the JVM's does) finds this zip's.
    bool endRecordNearFileEnd() const;

private:
    struct Entry;
    JarFile() = default;
    // Reads the directory record at `at`, its ZIP64 values included, and where
    // the next one begins. False when the record is not whole within the
    // directory or lacks a value it marks as given in its ZIP64 extra field.
    static bool parseRecord(const std::string& directory, std::size_t at, Entry& entry, std::size_t& next);
    Entry entry(std::size_t index) const;
    // Index of the last entry of this name (in any ASCII letter case when
    // asked), or entryCount() when none.
    std::size_t find(std::string_view name, bool ignoringCase) const;
    // The name of the entry at `index`, within the directory's bytes.
    std::string_view nameAt(std::size_t index) const;
    // The reads of the opened file's span, counted from its start; false for
    // bytes beyond its end.
    bool readAt(std::uint64_t offset, std::size_t count, std::string& bytes);
    static std::unique_ptr<JarFile> openOpened(std::unique_ptr<JarFile> jar, std::wstring& error);
    // Where the data of `entry` begins; false with the reason when its local
    // header or data do not lie whole within the zip.
    bool locateData(const Entry& entry, std::uint64_t& dataPos, const wchar_t*& why);

    platform::RandomAccessFile m_file;
    // The span of the file that is read as the zip's file: all of it, or
    // where a larger file holds the jar.
    std::uint64_t m_start = 0;
    std::uint64_t m_size = 0;
    // Where the end record begins and where it (and its comment) ends.
    std::uint64_t m_endRecord = 0;
    std::uint64_t m_zipEnd = 0;
    bool m_zip64 = false;
    // Where the data that local header offsets count from begins: 0, or the
    // length of anything put before the zip (a script that runs it).
    std::uint64_t m_base = 0;
    // The central directory as read, and where each entry's record begins in it.
    std::string m_directory;
    std::vector<std::uint32_t> m_entries;
};

}  // namespace tovik
