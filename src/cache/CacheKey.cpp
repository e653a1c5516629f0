/*
 * Builds the text that names a startup cache and decides whether a cache can be made at all.
 * startupCacheKeyText writes one line per input the cache depends on. The JVM library, the JDK's
 * base archives, the runtime image and each class-path entry get a size and modification stamp, so
 * a change to any of them gives a different text and so a different cacheHash. Class-path jars are
 * opened and their manifests' Class-Path items followed, each path once. Options are filtered
 * through ignoredForKey and scanned by maxHeapBytes for the heap line.
 */
#include "cache/CacheKey.h"

#include <set>

#include "base/PathText.h"
#include "base/TextReaders.h"
#include "base/Utf8Text.h"
#include "cache/CacheText.h"
#include "config/Properties.h"
#include "jar/JarFile.h"
#include "jar/JarFileManifest.h"
#include "platform/DecimalText.h"
#include "platform/Files.h"

namespace tovik {
namespace {

using cachetext::hexText;
using cachetext::isDigit;
using cachetext::pathKey;
using cachetext::readNumber;

// Class-path entries followed, jars named by a jar's Class-Path included.
constexpr std::size_t kMaxClassPathEntries = 4096;
// The byte limit handed to readJarManifest; when reading fails, the jar adds no Class-Path items
// to the key.
constexpr std::size_t kMaxManifestBytes = 1 << 20;
// A larger heap turns compressed pointers off (so on JDK 17 and 25 with G1),
// and archives made with them do not serve a JVM without them.
constexpr std::uint64_t kCompressedPointerHeapLimit = (32ULL << 30) - (32ULL << 20);

// Makes the key change when a path appears or disappears, turns into a folder, or changes size or
// modification time; a folder's contents are not stamped here.
std::wstring stampText(const platform::FileStamp& stamp) {
    if (!stamp.exists) return L"missing";
    if (stamp.isDirectory) return L"folder";
    return L"file " + platform::decimalText(stamp.size) + L" " + platform::decimalText(stamp.modified);
}

// Options that do not change what is archived or whether an archive serves:
// system properties (but those of modules and the system class loader), heap
// and stack sizes, logging, assertions.
bool ignoredForKey(const std::wstring& option) {
    // Every -D property is ignored except module properties and the system class loader, which
    // change where classes come from.
    if (startsWith(option, L"-D"))
        return !startsWithAny(option, {L"-Djdk.module.", L"-Djava.system.class.loader="});
    return startsWithAny(option, {L"-Xmx", L"-Xms", L"-Xmn", L"-Xss", L"-XX:MaxHeapSize=", L"-XX:InitialHeapSize=",
                                  L"-XX:MinHeapSize=", L"-XX:ThreadStackSize=", L"-Xlog", L"-Xloggc", L"-verbose",
                                  L"-ea", L"-da", L"-esa", L"-dsa", L"-enableassertions", L"-disableassertions",
                                  L"-enablesystemassertions", L"-disablesystemassertions"});
}

// A heap size option's bytes ("-Xmx512m", "-XX:MaxHeapSize=2g"); false for
// other options.
bool maxHeapBytes(const std::wstring& option, std::uint64_t& bytes) {
    std::wstring value;
    if (startsWith(option, L"-Xmx")) value = option.substr(4);
    else if (startsWith(option, L"-XX:MaxHeapSize=")) value = option.substr(16);
    else return false;
    // A trailing letter multiplies by a power of 1024: -Xmx512m gives shift 20, so 512 << 20 =
    // 536870912 bytes; any other trailing non-digit means the option is not read as a heap size.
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
    // Also fails on a bare suffix such as -Xmxm, whose digits are empty, and on more than 19
    // digits.
    if (!readNumber(value, number)) return false;
    // A value that would overflow after the shift saturates at the largest 64-bit value, which
    // still counts as a large heap.
    bytes = number > (~0ULL >> shift) ? ~0ULL : number << shift;
    return true;
}

// True as soon as the search yields one entry; nothing else about the folder's contents is
// examined.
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
    // Percent escapes are decoded to bytes before the UTF-8 conversion, so %20 becomes a blank and
    // multi-byte escapes form one character; a % without two hex digits after it stays as it is.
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
    // Relative items such as lib/a.jar are taken against the folder of the jar that names them,
    // not the working folder.
    return absolute ? path : resolvedAgainst(jarFolder, path);
}

// The Class-Path items of a jar's manifest; none when it cannot be read.
std::vector<std::string> manifestClassPath(const std::wstring& jar) {
    std::wstring error;
    std::unique_ptr<JarFile> file = JarFile::open(jar, error);
    JarManifest manifest;
    // Open errors are not reported: a jar that cannot be opened or has no readable manifest adds
    // nothing.
    if (!file || !readJarManifest(*file, kMaxManifestBytes, manifest)) return {};
    const std::string* value = manifest.mainAttribute("Class-Path");
    return value ? splitAttributeItems(*value) : std::vector<std::string>();
}

}  // namespace

// For example, feature version 21 gives DynamicArchive either way, and 25 gives DynamicArchive too
// when the JVM's output does not pass through.
CacheMechanism cacheMechanismFor(int featureVersion, bool jvmOutputPassesThrough) {
    if (featureVersion < 13) return CacheMechanism::None;
    if (featureVersion >= 25 && jvmOutputPassesThrough) return CacheMechanism::AotCache;
    return CacheMechanism::DynamicArchive;
}

std::wstring optionKeepingCacheOff(const std::vector<std::wstring>& options) {
    // Options are matched by prefix, so -Xshare:off and -XX:SharedArchiveFile=x both match; the
    // first match in option order is returned as written.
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

// A quote starts an option even when nothing follows it, so '' yields an empty option, and quoted
// text joins the letters around it: a"b c"d yields the single option ab cd; an unclosed quote runs
// to the end of the text.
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

// Each character is fed as four bytes, lowest first, so a character below U+10000 hashes alike
// whether wchar_t has 16 or 32 bits.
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

bool startupCacheKeyText(const StartupCacheRequest& request, CacheMechanism mechanism, std::wstring& text,
                         std::wstring& whyNot) {
    // This first line is part of every key, so changing it gives every launch a new key and leaves
    // all existing caches unmatched.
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

    // The class path is . unless an option sets it; a later class-path option replaces an earlier
    // one, and the last heap size option likewise wins.
    std::wstring classPath = L".";
    std::uint64_t heap = 0;
    for (const std::wstring& option : request.options) {
        std::uint64_t bytes = 0;
        if (Properties::isClassPathOption(option)) classPath = option.substr(option.find(L'=') + 1);
        else if (maxHeapBytes(option, bytes)) heap = bytes;
        // Heap size options are ignored here and reach the key only through the single heap line
        // below.
        if (!ignoredForKey(option)) text += L"option " + option + L"\n";
    }
    // The limit is 32 GiB less 32 MiB, 32736 MiB: -Xmx32g (32768 MiB) gives large, -Xmx31g normal,
    // and with no heap option the heap is normal.
    text += std::wstring(L"heap ") + (heap > kCompressedPointerHeapLimit ? L"large" : L"normal") + L"\n";

    // The class path as the JVM reads it, then what its jars' Class-Path
    // attributes add, each entry once.
    std::vector<std::wstring> pending;
    std::size_t start = 0;
    for (;;) {
        // Entries are split at the platform's path-list separator; an empty entry, as between two
        // separators or after a trailing one, becomes . and so the working folder.
        const std::size_t end = classPath.find(platform::kPathListSeparator, start);
        std::wstring entry = classPath.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        if (entry.empty()) entry = L".";
        pending.push_back(resolvedAgainst(request.workingDirectory, entry));
        if (end == std::wstring::npos) break;
        start = end + 1;
    }
    std::set<std::wstring> seen;
    // pending grows while jars are read, so manifests are followed breadth first; the limit counts
    // every position visited, duplicates included, and entries beyond it are left out of the key.
    for (std::size_t i = 0; i < pending.size() && i < kMaxClassPathEntries; ++i) {
        const std::wstring path = pending[i];
        // Duplicates are found by pathKey, so where names ignore case A.jar and a.jar count once,
        // under the first spelling met.
        if (!seen.insert(pathKey(path)).second) continue;
        const platform::FileStamp stamp = platform::fileStamp(path);
        text += L"class-path " + pathKey(path) + L" " + stampText(stamp) + L"\n";
        // An empty folder is accepted and stamped like any other entry; a folder with entries ends
        // key making with the reason in whyNot, leaving text partly built.
        if (stamp.isDirectory && folderHasEntries(path)) {
            whyNot = L"the class path holds the folder " + path +
                     L", and the JVM writes no archive of a class path with a folder that is not empty";
            return false;
        }
        // Every existing file is opened as a jar whatever its extension; a missing entry still
        // gets its line, stamped missing.
        if (stamp.exists && !stamp.isDirectory)
            for (const std::string& item : manifestClassPath(path)) {
                const std::wstring referenced = classPathItemPath(item, folderOf(path));
                if (!referenced.empty()) pending.push_back(referenced);
            }
    }
    return true;
}

}  // namespace tovik
