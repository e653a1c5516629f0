#include "jar/JarFile.h"

#include <algorithm>
#include <limits>

#include "base/TextReaders.h"
#include "base/Utf8Text.h"
#include "jar/Inflater.h"
#include "platform/DecimalText.h"
#include "platform/Files.h"

namespace tovik {
namespace {

// Record signatures and fixed sizes of the zip format.
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kLocalSize = 30;
constexpr std::size_t kMaxCommentSize = 0xFFFF;
// A 32-bit field of this value is given in the ZIP64 extra field instead.
constexpr std::uint32_t kInZip64 = 0xFFFFFFFF;
constexpr std::uint16_t kZip64EntriesInZip64 = 0xFFFF;
constexpr std::uint16_t kZip64ExtraTag = 0x0001;

constexpr std::uint16_t kFlagEncrypted = 0x0001;
constexpr std::uint16_t kMethodStored = 0;
constexpr std::uint16_t kMethodDeflated = 8;

// A directory this large would hold millions of entries; no jar has one, and
// reading it whole could exhaust a 32-bit process.
constexpr std::uint64_t kMaxDirectorySize = 256u << 20;
// The most that deflate expands: a 258-byte match coded in two bits, 1032 to 1
// (and a little for the smallest streams). A size beyond that is a lie, found
// before anything is allocated for it.
constexpr std::uint64_t kMaxDeflateRatio = 1032;
constexpr std::size_t kInflateInputPiece = 64 * 1024;

std::uint16_t le16(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      static_cast<unsigned char>(bytes[at + 1]) << 8);
}

std::uint32_t le32(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(le16(bytes, at)) | static_cast<std::uint32_t>(le16(bytes, at + 2)) << 16;
}

std::uint64_t le64(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint64_t>(le32(bytes, at)) | static_cast<std::uint64_t>(le32(bytes, at + 4)) << 32;
}

}  // namespace

struct JarFile::Entry {
    std::size_t nameAt = 0;
    std::size_t nameLength = 0;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t size = 0;
    std::uint64_t localOffset = 0;
    bool zip64 = false;  // a value is given in the ZIP64 extra field
};

bool JarFile::parseRecord(const std::string& directory, std::size_t at, Entry& entry, std::size_t& next) {
    if (at > directory.size() || directory.size() - at < kCentralSize) return false;
    if (le32(directory, at) != kCentralSignature) return false;
    entry.flags = le16(directory, at + 8);
    entry.method = le16(directory, at + 10);
    const std::uint32_t compressedSize = le32(directory, at + 20);
    const std::uint32_t size = le32(directory, at + 24);
    const std::size_t nameLength = le16(directory, at + 28);
    const std::size_t extraLength = le16(directory, at + 30);
    const std::size_t commentLength = le16(directory, at + 32);
    const std::uint32_t localOffset = le32(directory, at + 42);
    const std::size_t recordSize = kCentralSize + nameLength + extraLength + commentLength;
    if (directory.size() - at < recordSize) return false;
    entry.nameAt = at + kCentralSize;
    entry.nameLength = nameLength;
    entry.compressedSize = compressedSize;
    entry.size = size;
    entry.localOffset = localOffset;

    if (size == kInZip64 || compressedSize == kInZip64 || localOffset == kInZip64) {
        entry.zip64 = true;
        // The ZIP64 extra field holds, in this order, each value marked so: the
        // size, the compressed size, the local header's offset.
        std::size_t field = entry.nameAt + nameLength;
        const std::size_t fieldsEnd = field + extraLength;
        bool found = false;
        while (fieldsEnd - field >= 4) {
            const std::uint16_t tag = le16(directory, field);
            const std::size_t length = le16(directory, field + 2);
            field += 4;
            if (length > fieldsEnd - field) break;
            if (tag == kZip64ExtraTag) {
                std::size_t value = field;
                const std::size_t valuesEnd = field + length;
                auto take = [&](std::uint64_t& target) {
                    if (valuesEnd - value < 8) return false;
                    target = le64(directory, value);
                    value += 8;
                    return true;
                };
                if (size == kInZip64 && !take(entry.size)) return false;
                if (compressedSize == kInZip64 && !take(entry.compressedSize)) return false;
                if (localOffset == kInZip64 && !take(entry.localOffset)) return false;
                found = true;
                break;
            }
            field += length;
        }
        if (!found) return false;
    }
    next = at + recordSize;
    return true;
}

bool JarFile::readAt(std::uint64_t offset, std::size_t count, std::string& bytes) {
    if (offset > m_size || count > m_size - offset) {
        bytes.clear();
        return false;
    }
    return m_file.readAt(m_start + offset, count, bytes);
}

bool JarFile::endRecordNearFileEnd() const {
    const std::uint64_t endRecord = m_start + m_endRecord;
    return endRecord <= m_file.size() && m_file.size() - endRecord <= kEndSize + kMaxCommentSize;
}

std::unique_ptr<JarFile> JarFile::open(const std::wstring& path, std::wstring& error) {
    error.clear();
    std::unique_ptr<JarFile> jar(new JarFile());
    if (!jar->m_file.open(path)) {
        error = L"the file cannot be opened";
        return nullptr;
    }
    jar->m_size = jar->m_file.size();
    return openOpened(std::move(jar), error);
}

std::unique_ptr<JarFile> JarFile::openSpan(const std::wstring& path, const JarSpan& span, std::wstring& error) {
    error.clear();
    std::unique_ptr<JarFile> jar(new JarFile());
    if (!jar->m_file.open(path)) {
        error = L"the file cannot be opened";
        return nullptr;
    }
    const std::uint64_t fileSize = jar->m_file.size();
    if (span.offset > fileSize || span.length > fileSize - span.offset) {
        error = L"the jar reaches beyond the end of the file";
        return nullptr;
    }
    jar->m_start = span.offset;
    jar->m_size = span.length;
    return openOpened(std::move(jar), error);
}

std::unique_ptr<JarFile> JarFile::openOpened(std::unique_ptr<JarFile> jar, std::wstring& error) {
    const std::uint64_t fileSize = jar->m_size;
    if (fileSize == 0) {
        error = L"the file is empty";
        return nullptr;
    }
    const auto notZip = [&] {
        error = L"not a zip file";
        return nullptr;
    };
    const auto damaged = [&] {
        error = L"the zip directory is damaged";
        return nullptr;
    };
    const auto unreadable = [&] {
        error = L"the file cannot be read";
        return nullptr;
    };
    if (fileSize < kEndSize) return notZip();

    // The end record lies within the last 64 KiB + 22 bytes: its own size and
    // a comment of at most 65535 bytes after it.
    const std::size_t tailSize = static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, kEndSize + kMaxCommentSize));
    const std::uint64_t tailStart = fileSize - tailSize;
    std::string tail;
    if (!jar->readAt(tailStart, tailSize, tail)) return unreadable();

    std::uint64_t endPos = 0;
    std::uint64_t entryCount = 0, directorySize = 0, directoryOffset = 0;
    bool found = false;
    std::string signature;
    for (std::size_t i = tailSize - kEndSize + 1; i-- > 0;) {
        if (le32(tail, i) != kEndSignature) continue;
        endPos = tailStart + i;
        entryCount = le16(tail, i + 10);
        directorySize = le32(tail, i + 12);
        directoryOffset = le32(tail, i + 16);
        const std::uint16_t commentLength = le16(tail, i + 20);
        jar->m_endRecord = endPos;
        jar->m_zipEnd = std::min<std::uint64_t>(endPos + kEndSize + commentLength, fileSize);
        if (endPos + kEndSize + commentLength != fileSize) {
            // Bytes after the comment, or the signature inside a comment: taken
            // only when a directory record and a local header stand where this
            // record puts them (as the JDK does).
            if (directorySize > endPos || directoryOffset > endPos - directorySize) continue;
            const std::uint64_t directoryPos = endPos - directorySize;
            if (!jar->readAt(directoryPos, 4, signature) || le32(signature, 0) != kCentralSignature) continue;
            if (!jar->readAt(directoryPos - directoryOffset, 4, signature) || le32(signature, 0) != kLocalSignature)
                continue;
        }
        found = true;
        break;
    }
    if (!found) return notZip();

    // A ZIP64 end record, when a locator right before the end record points to
    // one that agrees with it, gives the 64-bit values; the directory then ends
    // where that record begins.
    std::string record;
    if (endPos >= kZip64LocatorSize && jar->readAt(endPos - kZip64LocatorSize, kZip64LocatorSize, record) &&
        le32(record, 0) == kZip64LocatorSignature) {
        const std::uint64_t zip64EndPos = le64(record, 8);
        if (endPos - kZip64LocatorSize >= kZip64EndSize &&
            zip64EndPos <= endPos - kZip64LocatorSize - kZip64EndSize &&
            jar->readAt(zip64EndPos, kZip64EndSize, record) &&
            le32(record, 0) == kZip64EndSignature) {
            const std::uint64_t count64 = le64(record, 32), size64 = le64(record, 40), offset64 = le64(record, 48);
            if ((count64 == entryCount || entryCount == kZip64EntriesInZip64) &&
                (size64 == directorySize || directorySize == kInZip64) &&
                (offset64 == directoryOffset || directoryOffset == kInZip64)) {
                entryCount = count64;
                directorySize = size64;
                directoryOffset = offset64;
                endPos = zip64EndPos;
                jar->m_zip64 = true;
            }
        }
    }

    // Only an end record: an empty zip.
    if (endPos == 0) return jar;
    // The directory lies right before the end record; its offset as recorded
    // tells how much was put before the zip.
    if (directorySize > endPos) return damaged();
    const std::uint64_t directoryPos = endPos - directorySize;
    if (directoryOffset > directoryPos) return damaged();
    if (directorySize > kMaxDirectorySize) {
        error = L"the zip directory is too large";
        return nullptr;
    }
    if (entryCount > directorySize / kCentralSize) return damaged();
    jar->m_base = directoryPos - directoryOffset;
    if (!jar->readAt(directoryPos, static_cast<std::size_t>(directorySize), jar->m_directory)) return unreadable();

    // The records fill the directory exactly. The count recorded is only a
    // hint: tools write it modulo 65536 for larger jars.
    const std::string& directory = jar->m_directory;
    jar->m_entries.reserve(static_cast<std::size_t>(entryCount));
    std::size_t at = 0;
    while (at < directory.size()) {
        Entry entry;
        std::size_t next = 0;
        if (!parseRecord(directory, at, entry, next)) return damaged();
        if (entry.zip64) jar->m_zip64 = true;
        jar->m_entries.push_back(static_cast<std::uint32_t>(at));
        at = next;
    }
    return jar;
}

JarFile::Entry JarFile::entry(std::size_t index) const {
    Entry entry;
    std::size_t next = 0;
    // Every record was checked when the file was opened.
    parseRecord(m_directory, m_entries[index], entry, next);
    return entry;
}

std::string_view JarFile::nameAt(std::size_t index) const {
    const std::size_t at = m_entries.at(index);
    return std::string_view(m_directory).substr(at + kCentralSize, le16(m_directory, at + 28));
}

std::string JarFile::entryName(std::size_t index) const { return std::string(nameAt(index)); }

std::size_t JarFile::find(std::string_view name, bool ignoringCase) const {
    for (std::size_t i = m_entries.size(); i-- > 0;) {
        const std::string_view stored = nameAt(i);
        if (ignoringCase ? equalIgnoringAsciiCase(stored, name) : stored == name) return i;
    }
    return m_entries.size();
}

bool JarFile::hasEntry(const std::string& name) const { return find(name, false) != m_entries.size(); }

bool JarFile::findEntryIgnoringCase(const std::string& name, std::string& storedName) const {
    const std::size_t index = find(name, true);
    if (index == m_entries.size()) {
        storedName.clear();
        return false;
    }
    storedName = nameAt(index);
    return true;
}

bool JarFile::locateData(const Entry& entry, std::uint64_t& dataPos, const wchar_t*& why) {
    // The local header repeats the name and has an extra field of its own
    // length; the data follows it. Sizes are the directory's (a local header
    // may leave them to a descriptor after the data).
    if (m_base > m_size || entry.localOffset > m_size - m_base || m_size - m_base - entry.localOffset < kLocalSize) {
        why = L"its local header lies outside the file";
        return false;
    }
    const std::uint64_t localPos = m_base + entry.localOffset;
    std::string local;
    if (!readAt(localPos, kLocalSize, local)) {
        why = L"its local header cannot be read";
        return false;
    }
    if (le32(local, 0) != kLocalSignature) {
        why = L"no local header at its offset";
        return false;
    }
    dataPos = localPos + kLocalSize + le16(local, 26) + le16(local, 28);
    if (dataPos > m_size || entry.compressedSize > m_size - dataPos) {
        why = L"its data lies outside the file";
        return false;
    }
    return true;
}

bool JarFile::checkEntryPlace(std::size_t index, std::wstring& error) {
    error.clear();
    std::uint64_t dataPos = 0;
    const wchar_t* why = nullptr;
    if (locateData(entry(index), dataPos, why)) return true;
    error = L"the entry " + wideFromUtf8(entryName(index)) + L" is damaged (" + why + L")";
    return false;
}

bool JarFile::readEntry(const std::string& name, std::string& bytes, std::wstring& error, std::size_t limit) {
    bytes.clear();
    error.clear();
    const std::size_t index = find(name, false);
    if (index == m_entries.size()) {
        error = L"there is no entry " + wideFromUtf8(name);
        return false;
    }
    const Entry entry = this->entry(index);
    const std::wstring label = L"the entry " + wideFromUtf8(name);
    const auto damaged = [&](const wchar_t* why) {
        bytes.clear();
        error = label + L" is damaged (" + why + L")";
        return false;
    };
    if ((entry.flags & kFlagEncrypted) != 0) {
        error = label + L" is encrypted";
        return false;
    }
    if (entry.method != kMethodStored && entry.method != kMethodDeflated) {
        error = label + L" is compressed with an unsupported method (" + platform::decimalText(entry.method) + L")";
        return false;
    }
    if (entry.size > limit) {
        error = label + L" is larger than " + platform::decimalText(limit) + L" bytes";
        return false;
    }

    std::uint64_t dataPos = 0;
    const wchar_t* why = nullptr;
    if (!locateData(entry, dataPos, why)) return damaged(why);

    const std::size_t size = static_cast<std::size_t>(entry.size);
    if (entry.method == kMethodStored) {
        if (entry.compressedSize != entry.size) return damaged(L"its stored and compressed sizes differ");
        if (!readAt(dataPos, size, bytes)) return damaged(L"its data cannot be read");
    } else {
        if (entry.size / kMaxDeflateRatio > entry.compressedSize + 1)
            return damaged(L"its size is more than its compressed data can hold");
        bytes.resize(size);
        std::uint64_t inputPos = dataPos;
        std::uint64_t inputLeft = entry.compressedSize;
        bool unreadable = false;
        Inflater inflater([&](std::string& piece) {
            if (inputLeft == 0) return false;
            const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(inputLeft, kInflateInputPiece));
            if (!readAt(inputPos, length, piece)) {
                unreadable = true;
                return false;
            }
            inputPos += length;
            inputLeft -= length;
            return true;
        });
        const Inflater::Status status = inflater.inflate(bytes);
        if (unreadable) return damaged(L"its data cannot be read");
        switch (status) {
            case Inflater::Status::Done: break;
            case Inflater::Status::EndsEarly: return damaged(L"its compressed data ends early");
            case Inflater::Status::Damaged: return damaged(L"bad compressed data");
            case Inflater::Status::TooLong: return damaged(L"its data is longer than its size");
            case Inflater::Status::TooShort: return damaged(L"its data is shorter than its size");
        }
    }
    // The CRC-32 is not compared: `java -jar` reads an entry whose CRC-32 is
    // wrong, and so does the launcher.
    return true;
}

}  // namespace tovik
