/*
 * Decides for one launch whether the JVM maps a class-data cache already made, writes a new one,
 * or keeps its options as they were, and finishes that writing once the JVM has ended. The
 * Properties overload gathers the launch's facts into a StartupCacheRequest. The request overload
 * looks for anything that keeps the cache off, names the files from hashes of the paths and the
 * key text, and scans the group's files in the folder. It then stores either the options that use
 * a cache it found, or the options that write a new file together with what jvmEnded needs later.
 * Each return from the request overload sets the description.
 */
#include "cache/StartupCache.h"

#include <utility>

#include "base/Guard.h"
#include "base/PathText.h"
#include "cache/CacheHelper.h"
#include "cache/CachePublishing.h"
#include "cache/CacheText.h"
#include "cache/JvmOutputHook.h"
#include "config/Properties.h"
#include "jvm/JavaRuntimeFiles.h"
#include "jvm/JVMCandidate.h"
#include "jvm/JvmVersion.h"
#include "platform/DecimalText.h"
#include "platform/Files.h"
#include "platform/JvmOutput.h"
#include "platform/Process.h"

namespace tovik {
namespace {

using cachetext::hexText;
using cachetext::pathKey;

// The room asked for before the JVM is asked to write: a program of 3,500
// classes needs 12 MB (dynamic archive) or 26 MB and 29 MB (AOT configuration
// and cache); a JVM that cannot write its archive ends with exit code 1.
constexpr std::uint64_t kNeededFreeBytes = 512ULL << 20;
// Options that would make the background run that makes an AOT cache write
// into the program's own logs, recordings or output.
bool droppedForCreate(const std::wstring& option) {
    return startsWithAny(option, {L"-Xlog", L"-Xloggc", L"-verbose", L"-XX:+Print", L"-XX:StartFlightRecording",
                                  L"-XX:FlightRecorderOptions", L"-XX:+FlightRecorder", L"-XX:+HeapDumpOn",
                                  L"-XX:OnError", L"-XX:OnOutOfMemoryError"});
}

// Only the options handed to the background process at the JVM's end pass through here; the
// options kept are in their order.
std::vector<std::wstring> withoutOutputOptions(const std::vector<std::wstring>& options) {
    std::vector<std::wstring> kept;
    for (const std::wstring& option : options)
        if (!droppedForCreate(option)) kept.push_back(option);
    return kept;
}

}  // namespace

// Returns before anything is set when the key is off, so the description stays empty. An empty
// cache folder falls back to the platform's default, and an empty Java home falls back to the one
// derived from the JVM library.
void StartupCache::prepare(const Properties& properties, const JVMCandidate& jvm, bool javaAgent) {
    if (!properties.isStartupCache()) return;
    StartupCacheRequest request;
    request.folder = properties.getStartupCacheDir();
    if (request.folder.empty()) request.folder = platform::defaultStartupCacheFolder();
    request.executable = properties.getFullPathAndNameOfExe();
    request.jvmLibrary = jvm.getJvmPath();
    request.javaHome = jvm.getJavaHomePath();
    if (request.javaHome.empty()) request.javaHome = javaruntime::homeOfJvmLibrary(request.jvmLibrary);
    // The feature version chooses the mechanism in the request overload, and the version text
    // appears in its messages.
    const JvmVersion version = JvmVersion::of(jvm, request.javaHome);
    request.version = version.text();
    request.featureVersion = version.feature();
    request.release = version.release();
    request.mainClass = properties.getMainClass();
    request.workingDirectory = platform::currentDirectory();
    request.options = properties.getJavaSystemProperties();
    // The JVM takes options from this variable as well, so it is searched for options that keep
    // the cache off, just as the launch's own options are.
    platform::getEnvironment(L"JAVA_TOOL_OPTIONS", request.toolOptions);
    request.javaAgent = javaAgent;
    prepare(request);
}

void StartupCache::prepare(const StartupCacheRequest& request) {
    // The launch's own options are searched first; the variable is searched only when they name
    // nothing, and the first option found becomes the reason.
    std::wstring keepingOff = optionKeepingCacheOff(request.options);
    if (keepingOff.empty()) keepingOff = optionKeepingCacheOff(splitToolOptions(request.toolOptions));
    if (!keepingOff.empty()) return none(L"the JVM options already use " + keepingOff);
    if (request.javaAgent) return none(L"the main jar starts a Java agent");
    // None comes from the feature version together with platform::kJvmOutputPassesThrough; the
    // message names the version, or says it is unknown when its text is empty.
    const CacheMechanism mechanism = cacheMechanismFor(request.featureVersion, platform::kJvmOutputPassesThrough);
    if (mechanism == CacheMechanism::None)
        return none(request.version.empty() ? std::wstring(L"the JVM's version is not known")
                                            : L"Java " + request.version +
                                                  L" archives no application classes; Java 13 and later do");
    if (request.folder.empty()) return none(L"no cache folder: the system names none, nor does tovik.startup.cache.dir");

    std::wstring keyText;
    std::wstring whyNot;
    if (!startupCacheKeyText(request, mechanism, keyText, whyNot)) return none(whyNot);
    // The group is the application's name plus 8 hex digits from the hash of the executable and
    // JVM library paths, with the hash's upper half folded into its lower half. The key is 16 hex
    // digits of the hash of the whole key text.
    const std::uint64_t group = cacheHash(pathKey(request.executable) + L"\n" + pathKey(request.jvmLibrary));
    CacheNames names{withSeparator(request.folder),
                     cacheApplicationName(request.executable) + L"-" + hexText((group >> 32) ^ group, 8),
                     hexText(cacheHash(keyText), 16), cacheExtensionOf(mechanism)};
    const bool aot = mechanism == CacheMechanism::AotCache;
    const std::wstring quiet = aot ? kQuietAotOptions : kQuietDynamicArchiveOptions;
    const std::wstring kind = aot ? L"AOT cache" : L"dynamic archive";

    // A complete cache of this key: the newest, when two first runs made one
    // each. A damaged or foreign file under such a name goes.
    std::vector<GroupFile> files = groupFiles(names);
    std::wstring best;
    std::int64_t bestTime = 0;
    bool failed = false;
    unsigned long maker = 0;
    for (const GroupFile& file : files) {
        // Files of other keys in the same group are skipped in this loop.
        if (file.parsed.key != names.key) continue;
        const std::wstring path = names.folder + file.name;
        switch (file.parsed.kind) {
            case CacheFileName::Kind::Cache: {
                // A cache file with another mechanism's extension is left untouched.
                if (file.parsed.extension != names.extension) break;
                std::uint64_t size = 0;
                // A file whose header is incomplete, or whose size differs from the size written
                // in its name, is deleted so that it is never handed to the JVM.
                if (!isCompleteCacheFile(path, cacheMagicOf(mechanism), size) || size != file.parsed.size) {
                    platform::removeFile(path);
                    break;
                }
                const std::int64_t time = platform::fileStamp(path).modified;
                // The newest by modification time wins; on equal times the first one found stays.
                if (best.empty() || time > bestTime) {
                    best = path;
                    bestTime = time;
                }
                break;
            }
            case CacheFileName::Kind::Failed:
                failed = true;
                break;
            // The pid of a maker whose files are not abandoned is kept, so that this launch does
            // not write the same key at the same time.
            case CacheFileName::Kind::Temporary:
            case CacheFileName::Kind::Configuration:
                if (!abandoned(file.parsed)) maker = file.parsed.pid;
                break;
        }
    }
    // Only m_usedFile is set, so m_writtenFile stays empty, waitsForEnd is false and jvmEnded does
    // nothing.
    if (!best.empty()) {
        m_mechanism = mechanism;
        m_usedFile = best;
        m_leadingOptions = {quiet, (aot ? L"-XX:AOTCache=" : L"-XX:SharedArchiveFile=") + best};
        return describe(kind + (aot ? L" (-XX:AOTCache)" : L" (-XX:SharedArchiveFile)") + L", file " + best +
                        L", it existed: used");
    }
    // A failed marker is reported before a live maker; both are reached only when no complete
    // cache exists.
    if (failed) return none(L"making the " + kind + L" failed before for this key (" + names.failed() + L")");
    if (maker) return none(L"process " + platform::decimalText(maker) + L" is making the " + kind + L" " +
                           names.cachePattern());

    // None yet: the JVM writes it during this run, into a folder that is
    // there, can be written and has room.
    for (const GroupFile& file : files)
        if (file.parsed.key == names.key && file.parsed.kind != CacheFileName::Kind::Cache) platform::removeFile(names.folder + file.name);
    std::uint64_t free = 0;
    if (!platform::createFolders(request.folder)) return none(L"the cache folder " + request.folder + L" cannot be made");
    // When freeBytes cannot report the room, the check is skipped and writing goes on.
    if (platform::freeBytes(request.folder, free) && free < kNeededFreeBytes)
        return none(L"the cache folder " + request.folder + L" has less than 512 MB of room");
    const unsigned long pid = platform::processId();
    // The name carries this process's id, which other launches read back when they scan the
    // group's files.
    const std::wstring written = aot ? names.configuration(pid) : names.temporary(pid);
    // Made empty now: proof that the folder can be written, and the sign for
    // other launches that this process makes the cache.
    if (!platform::createNewFile(written)) return none(L"the cache folder " + request.folder + L" cannot be written");

    // Everything jvmEnded needs, kept because the request is gone by then.
    m_mechanism = mechanism;
    m_writtenFile = written;
    m_names = names;
    m_executable = request.executable;
    m_jvmLibrary = request.jvmLibrary;
    m_workingDirectory = request.workingDirectory;
    if (aot) {
        // In record mode the JVM writes only the configuration; the background process makes the
        // cache from it with m_createOptions.
        m_leadingOptions = {quiet, L"-XX:AOTMode=record", L"-XX:AOTConfiguration=" + written};
        m_createOptions = withoutOutputOptions(request.options);
        return describe(kind + L" (-XX:AOTMode=record), file " + names.cachePattern() +
                        L", it did not exist: the JVM records " + written +
                        L" and a background process makes the cache after the run");
    }
    // The JVM writes the dynamic archive at its exit under the temporary name, and publishCache
    // later turns it into the cache.
    m_leadingOptions = {quiet, L"-XX:ArchiveClassesAtExit=" + written};
    return describe(kind + L" (-XX:ArchiveClassesAtExit), file " + names.cachePattern() +
                    L", it did not exist: the JVM writes " + written + L" at its end");
}

void StartupCache::jvmEnded() {
    // Does nothing when no file is written, and the exchange lets only the first call through.
    if (!waitsForEnd() || m_ended.exchange(true)) return;
    guarded(nullptr, Messages::NotShown, [&] {
        // Output held back by the hook is flushed first, before any file work.
        if (filtersJvmOutput()) flushJvmOutput();
        const CacheNames& names = m_names;
        if (m_mechanism == CacheMechanism::DynamicArchive) {
            // Once published, the temporary file is gone from the working set and nothing is
            // marked.
            if (publishCache(names, m_writtenFile, kDynamicArchiveMagic)) return;
            platform::removeFile(m_writtenFile);
            // A JVM that ran and ended in order without writing its archive
            // would do so again: the key is left alone from now on.
            if (m_created) markCacheFailed(names);
            return;
        }
        std::uint64_t size = 0;
        // Only a configuration with a complete header is sent on. The arguments go in a fixed
        // order (working folder, cache folder, group, key, configuration, JVM library), followed
        // by the filtered options.
        if (isCompleteCacheFile(m_writtenFile, kAotConfigurationMagic, size)) {
            std::vector<std::wstring> arguments = {m_workingDirectory, m_names.folder, m_names.group, m_names.key,
                                                 m_writtenFile, m_jvmLibrary};
            arguments.insert(arguments.end(), m_createOptions.begin(), m_createOptions.end());
            if (platform::startBackgroundProcess(m_executable, arguments, kCacheHelperVariable, kCacheHelperBuild)) return;
        }
        // Reached when the configuration is incomplete or the process did not start. The key is
        // marked failed only when a JVM had been created.
        platform::removeFile(m_writtenFile);
        if (m_created) markCacheFailed(names);
    });
}

}  // namespace tovik
