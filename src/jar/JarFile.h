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

class JarFile {
public:
    // Opens the file and reads its directory. On failure returns null and puts a
    // short English reason in `error` ("the file cannot be opened", "the file is
    // empty", "not a zip file", "the zip directory is damaged", ...).
    static std::unique_ptr<JarFile> open(const std::wstring& path, std::wstring& error);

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

    platform::RandomAccessFile m_file;
    // Where the data that local header offsets count from begins: 0, or the
    // length of anything put before the zip (a script that runs it).
    std::uint64_t m_base = 0;
    // The central directory as read, and where each entry's record begins in it.
    std::string m_directory;
    std::vector<std::uint32_t> m_entries;
};

}  // namespace tovik
