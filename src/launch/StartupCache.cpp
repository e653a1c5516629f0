#include "launch/StartupCache.h"

#include <memory>
#include <set>
#include <utility>

#include "base/Guard.h"
#include "base/PathText.h"
#include "base/TextReaders.h"
#include "base/Utf8Text.h"
#include "config/Properties.h"
#include "jvm/JVMCandidate.h"
#include "jvm/JvmVersion.h"
#include "launch/JarFile.h"
#include "launch/JarManifest.h"
#include "launch/JavaRuntimeFiles.h"
#include "launch/JvmInitArgs.h"
#include "launch/JvmOutputFilter.h"
#include "platform/DecimalText.h"
#include "platform/platform.h"

namespace tovik {

std::wstring CacheNames::base() const { return group + L"-" + key; }
std::wstring CacheNames::cache(std::uint64_t size) const {
    return folder + base() + L"-" + platform::decimalText(size) + L"." + extension;
}
std::wstring CacheNames::cachePattern() const { return folder + base() + L"-<size>." + extension; }
std::wstring CacheNames::temporary(unsigned long pid) const {
    return folder + base() + L"." + platform::decimalText(pid) + L".tmp";
}
std::wstring CacheNames::configuration(unsigned long pid) const {
    return folder + base() + L"." + platform::decimalText(pid) + L".aotconf";
}
std::wstring CacheNames::failed() const { return folder + base() + L".failed"; }

namespace {

// The variable that makes the launcher a background helper, and its roles:
// "build" waits for "create", which makes the AOT cache inside the JVM's
// creation and ends there.
constexpr const wchar_t* kHelperVariable = L"TOVIK_STARTUP_CACHE_HELPER";
constexpr const wchar_t* kHelperBuild = L"build";
constexpr const wchar_t* kHelperCreate = L"create";

// The first four bytes of the JVM's files, as it writes them on little-endian
// machines: the header, written last, begins with them.
constexpr std::uint32_t kDynamicArchiveMagic = 0xF00BABA8;
constexpr std::uint32_t kStaticArchiveMagic = 0xF00BABA2;  // an AOT cache
constexpr std::uint32_t kAotConfigurationMagic = 0xCAFEA07C;
// Less than the smallest file the JVM writes (a hello-world program's dynamic
// archive has more than 100 KB).
constexpr std::uint64_t kMinimumFileBytes = 4096;
// The room asked for before the JVM is asked to write: a program of 3,500
// classes needs 12 MB (dynamic archive) or 26 MB and 29 MB (AOT configuration
// and cache); a JVM that cannot write its archive ends with exit code 1.
constexpr std::uint64_t kNeededFreeBytes = 512ULL << 20;
// Class-path entries followed, jars named by a jar's Class-Path included.
constexpr std::size_t kMaxClassPathEntries = 4096;
constexpr std::size_t kMaxManifestBytes = 1 << 20;
// A larger heap turns compressed pointers off (so on JDK 17 and 25 with G1),
// and archives made with them do not serve a JVM without them.
constexpr std::uint64_t kCompressedPointerHeapLimit = (32ULL << 30) - (32ULL << 20);

// The JVM's log tags of class-data sharing, off: its warnings go to standard
// output. JDK 17 knows no "aot" tag and refuses an -Xlog that names it.
constexpr const wchar_t* kQuietDynamic = L"-Xlog:cds*=off";
constexpr const wchar_t* kQuietAot = L"-Xlog:cds*=off,aot*=off";

bool isHexDigit(wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'); }
bool isDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

std::wstring hexText(std::uint64_t value, int digits) {
    static const wchar_t kDigits[] = L"0123456789abcdef";
    std::wstring text(static_cast<std::size_t>(digits), L'0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4) text[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
    return text;
}

// Digits only, no overflow; false otherwise.
bool readNumber(const std::wstring& text, std::uint64_t& value) {
    if (text.empty() || text.size() > 19) return false;
    value = 0;
    for (wchar_t c : text) {
        if (!isDigit(c)) return false;
        value = value * 10 + static_cast<std::uint64_t>(c - L'0');
    }
    return true;
}

bool startsWithAny(const std::wstring& text, std::initializer_list<const wchar_t*> prefixes) {
    for (const wchar_t* prefix : prefixes)
        if (startsWith(text, prefix)) return true;
    return false;
}

// Paths as keys: in lower case where file names ignore case.
std::wstring pathKey(const std::wstring& path) { return platform::kPathsIgnoreCase ? toLowerAscii(path) : path; }

std::wstring stampText(const platform::FileStamp& stamp) {
    if (!stamp.exists) return L"missing";
    if (stamp.isDirectory) return L"folder";
    return L"file " + platform::decimalText(stamp.size) + L" " + platform::decimalText(stamp.modified);
}

// Options that do not change what is archived or whether an archive serves:
// system properties (but those of modules and the system class loader), heap
// and stack sizes, logging, assertions.
bool ignoredForKey(const std::wstring& option) {
    if (startsWith(option, L"-D"))
        return !startsWithAny(option, {L"-Djdk.module.", L"-Djava.system.class.loader="});
    return startsWithAny(option, {L"-Xmx", L"-Xms", L"-Xmn", L"-Xss", L"-XX:MaxHeapSize=", L"-XX:InitialHeapSize=",
                                  L"-XX:MinHeapSize=", L"-XX:ThreadStackSize=", L"-Xlog", L"-Xloggc", L"-verbose",
                                  L"-ea", L"-da", L"-esa", L"-dsa", L"-enableassertions", L"-disableassertions",
                                  L"-enablesystemassertions", L"-disablesystemassertions"});
}

// Options that would make the background run that makes an AOT cache write
// into the program's own logs, recordings or output.
bool droppedForCreate(const std::wstring& option) {
    return startsWithAny(option, {L"-Xlog", L"-Xloggc", L"-verbose", L"-XX:+Print", L"-XX:StartFlightRecording",
                                  L"-XX:FlightRecorderOptions", L"-XX:+FlightRecorder", L"-XX:+HeapDumpOn",
                                  L"-XX:OnError", L"-XX:OnOutOfMemoryError"});
}

// A heap size option's bytes ("-Xmx512m", "-XX:MaxHeapSize=2g"); false for
// other options.
bool maxHeapBytes(const std::wstring& option, std::uint64_t& bytes) {
    std::wstring value;
    if (startsWith(option, L"-Xmx")) value = option.substr(4);
    else if (startsWith(option, L"-XX:MaxHeapSize=")) value = option.substr(16);
    else return false;
    std::uint64_t shift = 0;
    if (!value.empty() && !isDigit(value.back())) {
        switch (value.back()) {
            case L'k': case L'K': shift = 10; break;
            case L'm': case L'M': shift = 20; break;
            case L'g': case L'G': shift = 30; break;
            case L't': case L'T': shift = 40; break;
            default: return false;
        }
        value.pop_back();
    }
    std::uint64_t number = 0;
    if (!readNumber(value, number)) return false;
    bytes = number > (~0ULL >> shift) ? ~0ULL : number << shift;
    return true;
}

bool folderHasEntries(const std::wstring& folder) {
    platform::DirectorySearch search(withSeparator(folder));
    platform::DirectoryEntry entry;
    return search.next(entry);
}

// The path of a Class-Path item (a relative URL, or a file: URL) of the jar
// in `jarFolder`; empty when it names no local file.
std::wstring classPathItemPath(const std::string& item, const std::wstring& jarFolder) {
    std::string url = item;
    bool absolute = false;
    const std::size_t colon = url.find(':');
    if (url.compare(0, 5, "file:") == 0) {
        url.erase(0, 5);
        if (url.compare(0, 2, "//") == 0) url.erase(0, 2);
        absolute = true;
    } else if (colon != std::string::npos && colon != 1) {
        return std::wstring();  // another scheme (http:, jar:); a drive letter passes
    }
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string bytes;
    for (std::size_t i = 0; i < url.size(); ++i) {
        if (url[i] == '%' && i + 2 < url.size() && hex(url[i + 1]) >= 0 && hex(url[i + 2]) >= 0) {
            bytes += static_cast<char>(hex(url[i + 1]) * 16 + hex(url[i + 2]));
            i += 2;
        } else {
            bytes += url[i];
        }
    }
    std::wstring path = wideFromUtf8(bytes);
    if (path.empty()) return std::wstring();
    for (wchar_t& c : path)
        if (c == L'/') c = platform::kDirSeparator;
    // "file:/C:/x" on Windows.
    if (platform::kDirSeparator == L'\\' && path.size() > 2 && path[0] == L'\\' && path[2] == L':') path.erase(0, 1);
    return absolute ? path : resolvedAgainst(jarFolder, path);
}

// The Class-Path items of a jar's manifest; none when it cannot be read.
std::vector<std::string> manifestClassPath(const std::wstring& jar) {
    std::wstring error;
    std::unique_ptr<JarFile> file = JarFile::open(jar, error);
    JarManifest manifest;
    if (!file || !readJarManifest(*file, kMaxManifestBytes, manifest)) return {};
    const std::string* value = manifest.mainAttribute("Class-Path");
    return value ? splitAttributeItems(*value) : std::vector<std::string>();
}

std::wstring folderOf(const std::wstring& path) {
    const std::size_t last = path.find_last_of(std::wstring(1, platform::kDirSeparator) + L"/");
    return last == std::wstring::npos ? std::wstring() : path.substr(0, last);
}

std::uint32_t firstWord(const std::wstring& path) {
    platform::RandomAccessFile file;
    std::string bytes;
    if (!file.open(path) || !file.readAt(0, 4, bytes)) return 0;
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[0])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[3])) << 24;
}

// A file the JVM wrote completely: of a plausible size, its header (written
// last) begun with the magic number.
bool isComplete(const std::wstring& path, std::uint32_t magic, std::uint64_t& size) {
    const platform::FileStamp stamp = platform::fileStamp(path);
    size = stamp.size;
    return stamp.exists && !stamp.isDirectory && stamp.size >= kMinimumFileBytes && firstWord(path) == magic;
}

std::wstring extensionOf(CacheMechanism mechanism) { return mechanism == CacheMechanism::AotCache ? L"aot" : L"jsa"; }
std::uint32_t magicOf(CacheMechanism mechanism) {
    return mechanism == CacheMechanism::AotCache ? kStaticArchiveMagic : kDynamicArchiveMagic;
}

struct GroupFile {
    std::wstring name;
    CacheFileName parsed;
};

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

// A temporary file or configuration whose process has ended (or is this one,
// under a recycled id) belongs to no one.
bool abandoned(const CacheFileName& file) {
    return file.pid == platform::processId() || !platform::processRunning(file.pid);
}

// After `kept` was published: the group's files of other keys (the
// application or the JVM changed), other caches of this key (two first runs
// at once) and files their processes left behind go.
void removeSuperseded(const CacheNames& names, const std::wstring& kept) {
    for (const GroupFile& file : groupFiles(names)) {
        if (file.name == kept) continue;
        const bool temporary = file.parsed.kind == CacheFileName::Kind::Temporary ||
                               file.parsed.kind == CacheFileName::Kind::Configuration;
        if (temporary && !abandoned(file.parsed)) continue;
        if (temporary || file.parsed.key != names.key || file.parsed.kind == CacheFileName::Kind::Cache)
            platform::removeFile(names.folder + file.name);
    }
}

// Makes the complete file at `written` the key's cache. False when it is not
// complete or cannot be renamed.
bool publish(const CacheNames& names, const std::wstring& written, std::uint32_t magic) {
    std::uint64_t size = 0;
    if (!isComplete(written, magic, size)) return false;
    const std::wstring cache = names.cache(size);
    if (!platform::renameFile(written, cache)) return false;
    removeSuperseded(names, cache.substr(names.folder.size()));
    return true;
}

void markFailed(const CacheNames& names) { platform::createNewFile(names.failed()); }

// The JVM's output as its "vfprintf" hook passes it, one for the process and
// shared by the JVM's threads: the filter (which follows the streams) and the
// lock that orders the pieces. Made with new and never deleted: the JVM's
// threads may still print while static objects are destroyed at exit.
struct JvmOutput {
    platform::Mutex lock;
    JvmOutputFilter filter{aotStatusLineStarts()};
};

JvmOutput& jvmOutput() {
    static JvmOutput* const output = new JvmOutput();
    return *output;
}

void flushJvmOutput() {
    JvmOutput& output = jvmOutput();
    platform::MutexLock held(output.lock);
    for (const auto& [stream, text] : output.filter.flushAll())
        platform::writeJvmOutput(const_cast<void*>(stream), text);
}

std::vector<std::wstring> withoutOutputOptions(const std::vector<std::wstring>& options) {
    std::vector<std::wstring> kept;
    for (const std::wstring& option : options)
        if (!droppedForCreate(option)) kept.push_back(option);
    return kept;
}

}  // namespace

CacheMechanism cacheMechanismFor(int featureVersion, bool jvmOutputPassesThrough) {
    if (featureVersion < 13) return CacheMechanism::None;
    if (featureVersion >= 25 && jvmOutputPassesThrough) return CacheMechanism::AotCache;
    return CacheMechanism::DynamicArchive;
}

std::wstring optionKeepingCacheOff(const std::vector<std::wstring>& options) {
    for (const std::wstring& option : options)
        if (startsWithAny(option, {L"-Xshare", L"-XX:SharedArchiveFile", L"-XX:ArchiveClassesAtExit",
                                   L"-XX:+AutoCreateSharedArchive", L"-XX:SharedClassListFile", L"-XX:DumpLoadedClassList",
                                   L"-XX:+RecordDynamicDumpInfo", L"-XX:AOT", L"-XX:+AOT", L"-XX:-AOT",
                                   L"-XX:SharedBaseAddress", L"-XX:VMOptionsFile", L"-XX:Flags=", L"-Xbootclasspath",
                                   L"-javaagent", L"-agentlib", L"-agentpath", L"-Xrun", L"--patch-module",
                                   L"--upgrade-module-path", L"--module-path", L"-Djdk.module.path",
                                   L"-Djdk.module.upgrade.path", L"-Djdk.module.patch"}))
            return option;
    return std::wstring();
}

std::vector<std::wstring> splitToolOptions(const std::wstring& text) {
    std::vector<std::wstring> options;
    std::wstring current;
    bool inOption = false;
    wchar_t quote = 0;
    for (wchar_t c : text) {
        if (quote) {
            if (c == quote) quote = 0;
            else current += c;
        } else if (c == L'"' || c == L'\'') {
            quote = c;
            inOption = true;
        } else if (c == L' ' || c == L'\t' || c == L'\n' || c == L'\r') {
            if (inOption) options.push_back(current);
            current.clear();
            inOption = false;
        } else {
            current += c;
            inOption = true;
        }
    }
    if (inOption) options.push_back(current);
    return options;
}

std::uint64_t cacheHash(const std::wstring& text) {
    std::uint64_t hash = 0xCBF29CE484222325ULL;
    for (wchar_t c : text) {
        std::uint32_t value = static_cast<std::uint32_t>(c);
        for (int i = 0; i < 4; ++i, value >>= 8) {
            hash ^= value & 0xFF;
            hash *= 0x100000001B3ULL;
        }
    }
    return hash;
}

std::wstring cacheApplicationName(const std::wstring& executable) {
    std::size_t start = executable.find_last_of(std::wstring(1, platform::kDirSeparator) + L"/");
    std::wstring name = start == std::wstring::npos ? executable : executable.substr(start + 1);
    if (name.size() > 4 && toLowerAscii(name.substr(name.size() - 4)) == L".exe") name.resize(name.size() - 4);
    for (wchar_t& c : name) {
        const bool kept = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || isDigit(c) || c == L'.' ||
                          c == L'_' || c == L'-';
        if (!kept) c = L'_';
    }
    if (name.size() > 40) name.resize(40);
    return name.empty() ? std::wstring(L"app") : name;
}

bool parseCacheFileName(const std::wstring& group, const std::wstring& name, CacheFileName& parsed) {
    const std::wstring prefix = group + L"-";
    if (!startsWith(name, prefix) || name.size() < prefix.size() + 16) return false;
    parsed = CacheFileName();
    parsed.key = name.substr(prefix.size(), 16);
    for (wchar_t c : parsed.key)
        if (!isHexDigit(c)) return false;
    const std::wstring tail = name.substr(prefix.size() + 16);
    if (tail == L".failed") {
        parsed.kind = CacheFileName::Kind::Failed;
        return true;
    }
    const std::size_t dot = tail.find(L'.', 1);
    if (tail.size() < 2 || dot == std::wstring::npos) return false;
    std::uint64_t number = 0;
    if (!readNumber(tail.substr(1, dot - 1), number)) return false;
    const std::wstring suffix = tail.substr(dot + 1);
    if (tail[0] == L'-' && (suffix == L"jsa" || suffix == L"aot")) {
        parsed.kind = CacheFileName::Kind::Cache;
        parsed.size = number;
        parsed.extension = suffix;
        return true;
    }
    if (tail[0] != L'.' || number > 0xFFFFFFFFULL) return false;
    parsed.pid = static_cast<unsigned long>(number);
    if (suffix == L"tmp") parsed.kind = CacheFileName::Kind::Temporary;
    else if (suffix == L"aotconf") parsed.kind = CacheFileName::Kind::Configuration;
    else return false;
    return true;
}

bool startupCacheKeyText(const StartupCacheRequest& request, CacheMechanism mechanism, std::wstring& text,
                         std::wstring& whyNot) {
    text = L"tovik startup cache 1\n";
    text += std::wstring(L"mechanism ") + (mechanism == CacheMechanism::AotCache ? L"aot" : L"dynamic") + L"\n";
    text += L"executable " + pathKey(request.executable) + L"\n";
    text += L"jvm " + pathKey(request.jvmLibrary) + L" " + stampText(platform::fileStamp(request.jvmLibrary)) + L"\n";
    // The JDK's own archives beside the library, which a dynamic archive
    // extends: one made again (a package update runs -Xshare:dump) would make
    // the JVM refuse the dynamic archive for good.
    for (const wchar_t* base : {L"classes.jsa", L"classes_nocoops.jsa"})
        text += std::wstring(L"base ") + base + L" " +
                stampText(platform::fileStamp(withSeparator(folderOf(request.jvmLibrary)) + base)) + L"\n";
    if (!request.javaHome.empty()) {
        const std::wstring modules = withSeparator(request.javaHome) + L"lib" + platform::kDirSeparator + L"modules";
        text += L"modules " + stampText(platform::fileStamp(modules)) + L"\n";
    }
    text += L"version " + request.version + L"\n";
    text += L"release " + hexText(cacheHash(wideFromUtf8(request.release)), 16) + L"\n";
    text += L"tool-options " + request.toolOptions + L"\n";
    text += L"main " + request.mainClass + L"\n";

    std::wstring classPath = L".";
    std::uint64_t heap = 0;
    for (const std::wstring& option : request.options) {
        std::uint64_t bytes = 0;
        if (Properties::isClassPathOption(option)) classPath = option.substr(option.find(L'=') + 1);
        else if (maxHeapBytes(option, bytes)) heap = bytes;
        if (!ignoredForKey(option)) text += L"option " + option + L"\n";
    }
    text += std::wstring(L"heap ") + (heap > kCompressedPointerHeapLimit ? L"large" : L"normal") + L"\n";

    // The class path as the JVM reads it, then what its jars' Class-Path
    // attributes add, each entry once.
    std::vector<std::wstring> pending;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = classPath.find(platform::kPathListSeparator, start);
        std::wstring entry = classPath.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        if (entry.empty()) entry = L".";
        pending.push_back(resolvedAgainst(request.workingDirectory, entry));
        if (end == std::wstring::npos) break;
        start = end + 1;
    }
    std::set<std::wstring> seen;
    for (std::size_t i = 0; i < pending.size() && i < kMaxClassPathEntries; ++i) {
        const std::wstring path = pending[i];
        if (!seen.insert(pathKey(path)).second) continue;
        const platform::FileStamp stamp = platform::fileStamp(path);
        text += L"class-path " + pathKey(path) + L" " + stampText(stamp) + L"\n";
        if (stamp.isDirectory && folderHasEntries(path)) {
            whyNot = L"the class path holds the folder " + path +
                     L", and the JVM writes no archive of a class path with a folder that is not empty";
            return false;
        }
        if (stamp.exists && !stamp.isDirectory)
            for (const std::string& item : manifestClassPath(path)) {
                const std::wstring referenced = classPathItemPath(item, folderOf(path));
                if (!referenced.empty()) pending.push_back(referenced);
            }
    }
    return true;
}

void StartupCache::prepare(const Properties& properties, const JVMCandidate& jvm, bool javaAgent) {
    if (!properties.isStartupCache()) return;
    StartupCacheRequest request;
    request.folder = properties.getStartupCacheDir();
    if (request.folder.empty()) request.folder = platform::defaultStartupCacheFolder();
    request.executable = properties.getFullPathAndNameOfExe();
    request.jvmLibrary = jvm.getJvmPath();
    request.javaHome = jvm.getJavaHomePath();
    if (request.javaHome.empty()) request.javaHome = javaruntime::homeOfJvmLibrary(request.jvmLibrary);
    const JvmVersion version = JvmVersion::of(jvm, request.javaHome);
    request.version = version.text();
    request.featureVersion = version.feature();
    request.release = version.release();
    request.mainClass = properties.getMainClass();
    request.workingDirectory = platform::currentDirectory();
    request.options = properties.getJavaSystemProperties();
    platform::getEnvironment(L"JAVA_TOOL_OPTIONS", request.toolOptions);
    request.javaAgent = javaAgent;
    prepare(request);
}

void StartupCache::prepare(const StartupCacheRequest& request) {
    std::wstring keepingOff = optionKeepingCacheOff(request.options);
    if (keepingOff.empty()) keepingOff = optionKeepingCacheOff(splitToolOptions(request.toolOptions));
    if (!keepingOff.empty()) return none(L"the JVM options already use " + keepingOff);
    if (request.javaAgent) return none(L"the main jar starts a Java agent");
    const CacheMechanism mechanism = cacheMechanismFor(request.featureVersion, platform::kJvmOutputPassesThrough);
    if (mechanism == CacheMechanism::None)
        return none(request.version.empty() ? std::wstring(L"the JVM's version is not known")
                                            : L"Java " + request.version +
                                                  L" archives no application classes; Java 13 and later do");
    if (request.folder.empty()) return none(L"no cache folder: the system names none, nor does tovik.startup.cache.dir");

    std::wstring keyText;
    std::wstring whyNot;
    if (!startupCacheKeyText(request, mechanism, keyText, whyNot)) return none(whyNot);
    const std::uint64_t group = cacheHash(pathKey(request.executable) + L"\n" + pathKey(request.jvmLibrary));
    CacheNames names{withSeparator(request.folder),
                     cacheApplicationName(request.executable) + L"-" + hexText((group >> 32) ^ group, 8),
                     hexText(cacheHash(keyText), 16), extensionOf(mechanism)};
    const bool aot = mechanism == CacheMechanism::AotCache;
    const std::wstring quiet = aot ? kQuietAot : kQuietDynamic;
    const std::wstring kind = aot ? L"AOT cache" : L"dynamic archive";

    // A complete cache of this key: the newest, when two first runs made one
    // each. A damaged or foreign file under such a name goes.
    std::vector<GroupFile> files = groupFiles(names);
    std::wstring best;
    std::int64_t bestTime = 0;
    bool failed = false;
    unsigned long maker = 0;
    for (const GroupFile& file : files) {
        if (file.parsed.key != names.key) continue;
        const std::wstring path = names.folder + file.name;
        switch (file.parsed.kind) {
            case CacheFileName::Kind::Cache: {
                if (file.parsed.extension != names.extension) break;
                std::uint64_t size = 0;
                if (!isComplete(path, magicOf(mechanism), size) || size != file.parsed.size) {
                    platform::removeFile(path);
                    break;
                }
                const std::int64_t time = platform::fileStamp(path).modified;
                if (best.empty() || time > bestTime) {
                    best = path;
                    bestTime = time;
                }
                break;
            }
            case CacheFileName::Kind::Failed:
                failed = true;
                break;
            case CacheFileName::Kind::Temporary:
            case CacheFileName::Kind::Configuration:
                if (!abandoned(file.parsed)) maker = file.parsed.pid;
                break;
        }
    }
    if (!best.empty()) {
        m_mechanism = mechanism;
        m_usedFile = best;
        m_leadingOptions = {quiet, (aot ? L"-XX:AOTCache=" : L"-XX:SharedArchiveFile=") + best};
        return describe(kind + (aot ? L" (-XX:AOTCache)" : L" (-XX:SharedArchiveFile)") + L", file " + best +
                        L", it existed: used");
    }
    if (failed) return none(L"making the " + kind + L" failed before for this key (" + names.failed() + L")");
    if (maker) return none(L"process " + platform::decimalText(maker) + L" is making the " + kind + L" " +
                           names.cachePattern());

    // None yet: the JVM writes it during this run, into a folder that is
    // there, can be written and has room.
    for (const GroupFile& file : files)
        if (file.parsed.key == names.key && file.parsed.kind != CacheFileName::Kind::Cache) platform::removeFile(names.folder + file.name);
    std::uint64_t free = 0;
    if (!platform::createFolders(request.folder)) return none(L"the cache folder " + request.folder + L" cannot be made");
    if (platform::freeBytes(request.folder, free) && free < kNeededFreeBytes)
        return none(L"the cache folder " + request.folder + L" has less than 512 MB of room");
    const unsigned long pid = platform::processId();
    const std::wstring written = aot ? names.configuration(pid) : names.temporary(pid);
    // Made empty now: proof that the folder can be written, and the sign for
    // other launches that this process makes the cache.
    if (!platform::createNewFile(written)) return none(L"the cache folder " + request.folder + L" cannot be written");

    m_mechanism = mechanism;
    m_writtenFile = written;
    m_names = names;
    m_executable = request.executable;
    m_jvmLibrary = request.jvmLibrary;
    m_workingDirectory = request.workingDirectory;
    if (aot) {
        m_leadingOptions = {quiet, L"-XX:AOTMode=record", L"-XX:AOTConfiguration=" + written};
        m_createOptions = withoutOutputOptions(request.options);
        return describe(kind + L" (-XX:AOTMode=record), file " + names.cachePattern() +
                        L", it did not exist: the JVM records " + written +
                        L" and a background process makes the cache after the run");
    }
    m_leadingOptions = {quiet, L"-XX:ArchiveClassesAtExit=" + written};
    return describe(kind + L" (-XX:ArchiveClassesAtExit), file " + names.cachePattern() +
                    L", it did not exist: the JVM writes " + written + L" at its end");
}

void StartupCache::jvmEnded() {
    if (!waitsForEnd() || m_ended.exchange(true)) return;
    guarded(nullptr, Messages::NotShown, [&] {
        if (filtersJvmOutput()) flushJvmOutput();
        const CacheNames& names = m_names;
        if (m_mechanism == CacheMechanism::DynamicArchive) {
            if (publish(names, m_writtenFile, kDynamicArchiveMagic)) return;
            platform::removeFile(m_writtenFile);
            // A JVM that ran and ended in order without writing its archive
            // would do so again: the key is left alone from now on.
            if (m_created) markFailed(names);
            return;
        }
        std::uint64_t size = 0;
        if (isComplete(m_writtenFile, kAotConfigurationMagic, size)) {
            std::vector<std::wstring> arguments = {m_workingDirectory, m_names.folder, m_names.group, m_names.key,
                                                 m_writtenFile, m_jvmLibrary};
            arguments.insert(arguments.end(), m_createOptions.begin(), m_createOptions.end());
            if (platform::startBackgroundProcess(m_executable, arguments, kHelperVariable, kHelperBuild)) return;
        }
        platform::removeFile(m_writtenFile);
        if (m_created) markFailed(names);
    });
}

jni::jint TOVIK_JNICALL StartupCache::jvmOutputHook(void* stream, const char* format, va_list args) {
    return guarded(nullptr, Messages::NotShown, [&] {
        const std::string text = platform::formatJvmOutput(format, args);
        JvmOutput& output = jvmOutput();
        platform::MutexLock held(output.lock);
        platform::writeJvmOutput(stream, output.filter.pass(stream, text));
        return static_cast<jni::jint>(text.size());
    });
}

// ---- the background helper ----

namespace {

// "create": the JVM with the options given, which makes the AOT cache and ends
// the process inside its creation.
int createAotCache(const std::vector<std::wstring>& argv) {
    if (argv.size() < 2) return 2;
    const std::wstring& jvmLibrary = argv[1];
    const std::wstring home = javaruntime::homeOfJvmLibrary(jvmLibrary);
    if (!home.empty()) platform::addLibrarySearchDirectory(home + platform::javaInstallationLayout().companionFolder);
    std::wstring error;
    std::unique_ptr<platform::Library> library = platform::Library::load(jvmLibrary, error);
    auto create = library ? reinterpret_cast<jni::CreateJavaVMFunction>(library->symbol("JNI_CreateJavaVM")) : nullptr;
    if (!create) return 3;
    jni::JavaVMInitArgs args{};
    JvmOptionStorage storage;
    std::wstring unconvertible;
    if (!makeJvmInitArgs({}, std::vector<std::wstring>(argv.begin() + 2, argv.end()), args, storage, {}, unconvertible))
        return 4;
    jni::JavaVM* vm = nullptr;
    void* env = nullptr;
    return create(&vm, &env, &args) == jni::JNI_OK ? 0 : 5;
}

// "build": takes over the recorded configuration, has "create" make the cache
// from it under a temporary name, and publishes the cache when complete.
int buildAotCache(const std::vector<std::wstring>& argv) {
    if (argv.size() < 7) return 2;
    const std::wstring& workingDirectory = argv[1];
    const CacheNames names{argv[2], argv[3], argv[4], L"aot"};
    const std::wstring& recorded = argv[5];
    const std::wstring& jvmLibrary = argv[6];
    platform::changeDirectory(workingDirectory);
    const unsigned long pid = platform::processId();
    // Under this process's id the configuration tells other launches that
    // the cache is being made.
    const std::wstring configuration = names.configuration(pid);
    if (!platform::renameFile(recorded, configuration)) return 3;
    const std::wstring temporary = names.temporary(pid);
    std::vector<std::wstring> arguments = {jvmLibrary};
    arguments.insert(arguments.end(), argv.begin() + 7, argv.end());
    arguments.push_back(kQuietAot);
    arguments.push_back(L"-XX:AOTMode=create");
    arguments.push_back(L"-XX:AOTConfiguration=" + configuration);
    arguments.push_back(L"-XX:AOTCache=" + temporary);
    // The JVM's exit code says nothing here (0 also when it failed); the
    // file does.
    platform::runBackgroundProcess(platform::executablePath(), arguments, kHelperVariable, kHelperCreate);
    const bool published = publish(names, temporary, kStaticArchiveMagic);
    platform::removeFile(configuration);
    if (!published) {
        platform::removeFile(temporary);
        markFailed(names);
    }
    return published ? 0 : 1;
}

}  // namespace

bool isStartupCacheHelper() {
    std::wstring role;
    return platform::getEnvironment(kHelperVariable, role) && (role == kHelperBuild || role == kHelperCreate);
}

int runStartupCacheHelper(const std::vector<std::wstring>& argv) {
    std::wstring role;
    platform::getEnvironment(kHelperVariable, role);
    return guarded(nullptr, Messages::NotShown, [&] { return role == kHelperCreate ? createAotCache(argv) : buildAotCache(argv); });
}

}  // namespace tovik
