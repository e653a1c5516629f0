// What a startup cache is made for: the mechanism the JVM's version allows,
// and the key text whose hash names the cache, one line per thing that makes
// a cache valid or useful.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tovik {

enum class CacheMechanism {
    None,
    // -XX:ArchiveClassesAtExit at the end of a first run, -XX:SharedArchiveFile after it.
    DynamicArchive,
    // -XX:AOTMode=record during a first run, -XX:AOTMode=create in the
    // background after it, -XX:AOTCache from then on.
    AotCache,
};

// The mechanism for a JVM of this feature version: none before JDK 13, the
// AOT cache from JDK 25 on where the JVM's output can pass through the
// launcher, else the dynamic archive.
CacheMechanism cacheMechanismFor(int featureVersion, bool jvmOutputPassesThrough);

// Everything the cache of one launch depends on.
struct StartupCacheRequest {
    std::wstring folder;            // where the files are kept
    std::wstring executable;        // the launcher as the application's program
    std::wstring jvmLibrary;
    std::wstring javaHome;          // may be empty
    std::wstring version;           // the JVM's version text
    int featureVersion = 0;
    std::string release;            // the Java home's release file
    std::wstring mainClass;
    std::wstring workingDirectory;  // where relative class-path entries are taken
    std::vector<std::wstring> options;  // the JVM options, complete
    std::wstring toolOptions;       // JAVA_TOOL_OPTIONS, which the JVM reads too
    bool javaAgent = false;         // the main jar starts an agent
};

// The first option that already chooses what the cache would choose (-Xshare,
// a CDS or AOT option) or changes classes before they load (agents, a boot
// class path, patched modules); empty when there is none.
std::wstring optionKeepingCacheOff(const std::vector<std::wstring>& options);

// The options of JAVA_TOOL_OPTIONS as the JVM splits them (at white space,
// quotes grouping).
std::vector<std::wstring> splitToolOptions(const std::wstring& text);

// The text the cache's name is derived from, one line per thing that makes a
// cache valid or useful: the mechanism, the launcher, the JVM library with its
// size and modification time, the runtime image, the JVM's version and
// release file, the main class, every option that matters (not system
// properties, heap sizes or logging), whether the heap is too large for
// compressed pointers, and each class-path entry made absolute with its size
// and modification time, jars named by a jar's Class-Path included. False,
// with the reason, when no cache can be made for this class path (a folder
// with files in it: the JVM refuses to write an archive then).
bool startupCacheKeyText(const StartupCacheRequest& request, CacheMechanism mechanism, std::wstring& text,
                         std::wstring& whyNot);

// A 64-bit FNV-1a hash of the text's characters.
std::uint64_t cacheHash(const std::wstring& text);

}  // namespace tovik
