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
#include <string>
#include <vector>

#include "cache/CacheFileNames.h"
#include "cache/CacheKey.h"

namespace tovik {

class Properties;
class JVMCandidate;

// The JVM's log tags of class-data sharing, off: its warnings go to standard
// output. JDK 17 knows no "aot" tag and refuses an -Xlog that names it.
inline constexpr const wchar_t* kQuietDynamicArchiveOptions = L"-Xlog:cds*=off";
inline constexpr const wchar_t* kQuietAotOptions = L"-Xlog:cds*=off,aot*=off";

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

}  // namespace tovik
