/*
 * Turns a file the JVM has finished writing into a key's cache and tidies the group afterwards.
 * publishCache checks the file with isCompleteCacheFile and renames it to the cache name that
 * carries its size. removeSuperseded then deletes other keys' files, other caches of the same key,
 * and temporary files that abandoned finds without a living owner.
 */
#include "cache/CachePublishing.h"

#include <utility>

#include "platform/Files.h"
#include "platform/Process.h"

namespace tovik {
namespace {

// Less than the smallest file the JVM writes (a hello-world program's dynamic
// archive has more than 100 KB).
constexpr std::uint64_t kMinimumFileBytes = 4096;

// Reads the first four bytes as a little-endian word; 0 when the file cannot be opened or read,
// which equals none of the magic numbers.
std::uint32_t firstWord(const std::wstring& path) {
    platform::RandomAccessFile file;
    std::string bytes;
    if (!file.open(path) || !file.readAt(0, 4, bytes)) return 0;
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[0])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[3])) << 24;
}

// After `kept` was published: the group's files of other keys (the
// application or the JVM changed), other caches of this key (two first runs
// at once) and files their processes left behind go.
void removeSuperseded(const CacheNames& names, const std::wstring& kept) {
    for (const GroupFile& file : groupFiles(names)) {
        if (file.name == kept) continue;
        const bool temporary = file.parsed.kind == CacheFileName::Kind::Temporary ||
                               file.parsed.kind == CacheFileName::Kind::Configuration;
        // Temporary files and configurations of a process still running are kept, since that
        // process may still be using them.
        if (temporary && !abandoned(file.parsed)) continue;
        // Other files go when they belong to another key or are another cache of this key; files
        // of this key of any other kind stay.
        if (temporary || file.parsed.key != names.key || file.parsed.kind == CacheFileName::Kind::Cache)
            platform::removeFile(names.folder + file.name);
    }
}

}  // namespace

bool isCompleteCacheFile(const std::wstring& path, std::uint32_t magic, std::uint64_t& size) {
    const platform::FileStamp stamp = platform::fileStamp(path);
    size = stamp.size;
    // A file under 4096 bytes is rejected, and a folder or missing path fails before the first
    // word is compared.
    return stamp.exists && !stamp.isDirectory && stamp.size >= kMinimumFileBytes && firstWord(path) == magic;
}

std::wstring cacheExtensionOf(CacheMechanism mechanism) { return mechanism == CacheMechanism::AotCache ? L"aot" : L"jsa"; }
std::uint32_t cacheMagicOf(CacheMechanism mechanism) {
    return mechanism == CacheMechanism::AotCache ? kStaticArchiveMagic : kDynamicArchiveMagic;
}

std::vector<GroupFile> groupFiles(const CacheNames& names) {
    std::vector<GroupFile> files;
    platform::DirectorySearch search(names.folder);
    platform::DirectoryEntry entry;
    while (search.isOpen() && search.next(entry)) {
        GroupFile file;
        if (!entry.isDirectory && parseCacheFileName(names.group, entry.name, file.parsed)) {
            file.name = entry.name;
            files.push_back(std::move(file));
        }
    }
    return files;
}

bool abandoned(const CacheFileName& file) {
    return file.pid == platform::processId() || !platform::processRunning(file.pid);
}

bool publishCache(const CacheNames& names, const std::wstring& written, std::uint32_t magic) {
    std::uint64_t size = 0;
    if (!isCompleteCacheFile(written, magic, size)) return false;
    const std::wstring cache = names.cache(size);
    if (!platform::renameFile(written, cache)) return false;
    // The kept name is the cache path with the folder prefix cut off, matching the bare names that
    // groupFiles returns.
    removeSuperseded(names, cache.substr(names.folder.size()));
    return true;
}

void markCacheFailed(const CacheNames& names) { platform::createNewFile(names.failed()); }

}  // namespace tovik
