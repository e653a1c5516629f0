// The names of the startup cache's files. One application and JVM (a group)
// has its files in the cache folder, named <application>-<group hash>-<key hash>...:
//   ...-<size>.jsa / .aot         a cache, complete: its size is in its name
//   ....<pid>.tmp                 being written by process <pid>
//   ....<pid>.aotconf             an AOT configuration recorded by <pid>
//   ....failed                    making the cache failed for this key
#pragma once

#include <cstdint>
#include <string>

namespace tovik {

// The part of the cache files' names that says whose they are: the
// executable's name without ".exe", letters, digits, '.', '_' and '-' kept,
// anything else '_', at most 40 characters.
std::wstring cacheApplicationName(const std::wstring& executable);

// One file name of a group, read.
struct CacheFileName {
    enum class Kind { Cache, Temporary, Configuration, Failed };
    Kind kind = Kind::Cache;
    std::wstring key;
    std::uint64_t size = 0;  // of a cache
    unsigned long pid = 0;   // of a temporary file or configuration
    std::wstring extension;  // of a cache
};
// Reads a file name of the group `group`; false for any other name.
bool parseCacheFileName(const std::wstring& group, const std::wstring& name, CacheFileName& parsed);

// The names of one key's files in the cache folder.
struct CacheNames {
    std::wstring folder;  // with its separator
    std::wstring group;
    std::wstring key;
    std::wstring extension;

    std::wstring base() const;
    std::wstring cache(std::uint64_t size) const;
    std::wstring cachePattern() const;
    std::wstring temporary(unsigned long pid) const;
    std::wstring configuration(unsigned long pid) const;
    std::wstring failed() const;
};

}  // namespace tovik
