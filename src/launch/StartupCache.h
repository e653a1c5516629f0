// The automatic class-data cache (tovik.startup.cache): one file per
// application and JVM in the user's cache folder, written by the JVM during a
// first run and mapped by the runs after it, so that they load and link their
// classes from it instead of from the jars.
//
// The mechanism follows the JVM's version: the ahead-of-time cache on JDK 25
// and later where the launcher can hold back the JVM's plain status lines (the
// JVM records during the run, a background process makes the cache after it),
// else a dynamic archive (JDK 13 and later: written at the JVM's end under a
// name of its own and renamed when complete), else nothing.
//
// Never worse than no cache: a file is handed to the JVM only when its name's
// key matches and its size and header are the ones the launcher published;
// the JVM is asked to write only into a folder just shown writable and with
// room; any doubt leaves the JVM's options as they were.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

#include "launch/JniTypes.h"

namespace tovik {

class Properties;
class JVMCandidate;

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

// The part of the cache files' names that says whose they are: the
// executable's name without ".exe", letters, digits, '.', '_' and '-' kept,
// anything else '_', at most 40 characters.
std::wstring cacheApplicationName(const std::wstring& executable);

// The files of one application and JVM (a group) in the cache folder, named
// <application>-<group hash>-<key hash>...:
//   ...-<size>.jsa / .aot         a cache, complete: its size is in its name
//   ....<pid>.tmp                 being written by process <pid>
//   ....<pid>.aotconf             an AOT configuration recorded by <pid>
//   ....failed                    making the cache failed for this key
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

// One launch's use of the cache.
class StartupCache {
public:
    StartupCache() = default;
    StartupCache(const StartupCache&) = delete;
    StartupCache& operator=(const StartupCache&) = delete;

    // Decides what the launch does, from the record (tovik.startup.cache,
    // tovik.startup.cache.dir, its complete JVM options) and the chosen JVM.
    // Nothing at all when the key is off.
    void prepare(const Properties& properties, const JVMCandidate& jvm, bool javaAgent);
    void prepare(const StartupCacheRequest& request);

    CacheMechanism mechanism() const { return m_mechanism; }
    // The options that go before all others (the launcher's -Xlog first).
    const std::vector<std::wstring>& leadingOptions() const { return m_leadingOptions; }
    // Whether the JVM's output goes through jvmOutputHook ("vfprintf").
    bool filtersJvmOutput() const { return m_mechanism == CacheMechanism::AotCache && waitsForEnd(); }
    // Whether jvmEnded has work to do (the JVM writes a file at its end).
    bool waitsForEnd() const { return !m_writtenFile.empty(); }
    // For the debug log: the mechanism, the file, whether it existed; or why
    // there is none. Empty when the key is off.
    const std::wstring& description() const { return m_description; }
    // The cache file handed to the JVM, or empty.
    const std::wstring& usedFile() const { return m_usedFile; }
    // The file the JVM writes during this run, or empty.
    const std::wstring& writtenFile() const { return m_writtenFile; }

    // The JVM was created.
    void jvmCreated() { m_created = true; }
    // The JVM ended in order (main returned and the JVM was destroyed,
    // System.exit, a signal's shutdown): the file it wrote at its end is
    // published, or made into the cache in the background. Once.
    void jvmEnded();

    // The JVM's "vfprintf" hook: its output without the AOT status lines.
    static jni::jint TOVIK_JNICALL jvmOutputHook(void* stream, const char* format, va_list args);

private:
    void describe(const std::wstring& text) { m_description = text; }
    void none(const std::wstring& why) { m_description = L"none (" + why + L")"; }

    CacheMechanism m_mechanism = CacheMechanism::None;
    std::vector<std::wstring> m_leadingOptions;
    bool m_created = false;
    std::atomic<bool> m_ended{false};
    std::wstring m_description;
    std::wstring m_usedFile;
    std::wstring m_writtenFile;
    // What the end needs.
    CacheNames m_names;
    std::wstring m_executable;
    std::wstring m_jvmLibrary;
    std::wstring m_workingDirectory;
    std::vector<std::wstring> m_createOptions;
};

// The background helper that makes an AOT cache: whether this process is one
// (started with TOVIK_STARTUP_CACHE_HELPER set), and its run.
bool isStartupCacheHelper();
int runStartupCacheHelper(const std::vector<std::wstring>& argv);

}  // namespace tovik
