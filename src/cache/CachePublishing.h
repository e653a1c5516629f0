// The cache folder's files of one group as the launches share them: which
// files the JVM wrote completely, which belong to no running process, and how
// a complete file becomes a key's cache.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cache/CacheFileNames.h"
#include "cache/CacheKey.h"

namespace tovik {

// The first four bytes of the JVM's files, as it writes them on little-endian
// machines: the header, written last, begins with them.
inline constexpr std::uint32_t kDynamicArchiveMagic = 0xF00BABA8;
inline constexpr std::uint32_t kStaticArchiveMagic = 0xF00BABA2;  // an AOT cache
inline constexpr std::uint32_t kAotConfigurationMagic = 0xCAFEA07C;

std::wstring cacheExtensionOf(CacheMechanism mechanism);
std::uint32_t cacheMagicOf(CacheMechanism mechanism);

// A file the JVM wrote completely: of a plausible size, its header (written
// last) begun with the magic number. `size` is the file's.
bool isCompleteCacheFile(const std::wstring& path, std::uint32_t magic, std::uint64_t& size);

struct GroupFile {
    std::wstring name;
    CacheFileName parsed;
};
// The files of the group that `names` belongs to.
std::vector<GroupFile> groupFiles(const CacheNames& names);

// A temporary file or configuration whose process has ended (or is this one,
// under a recycled id) belongs to no one.
bool abandoned(const CacheFileName& file);

// Makes the complete file at `written` the key's cache, and removes what the
// cache supersedes. False when it is not complete or cannot be renamed.
bool publishCache(const CacheNames& names, const std::wstring& written, std::uint32_t magic);

// Marks the key: making its cache failed, and is not tried again.
void markCacheFailed(const CacheNames& names);

}  // namespace tovik
