/*
 * Builds and reads the names of a cache group's files: CacheNames composes each kind of name from
 * folder, group, key and extension, and parseCacheFileName reads a name back into its kind, key
 * and size or process id. cacheApplicationName turns an executable's path into a short name of
 * safe characters.
 */
#include "cache/CacheFileNames.h"

#include "base/TextReaders.h"
#include "cache/CacheText.h"
#include "platform/DecimalText.h"
#include "platform/Files.h"

namespace tovik {

using cachetext::isDigit;
using cachetext::isHexDigit;
using cachetext::readNumber;

std::wstring CacheNames::base() const { return group + L"-" + key; }
std::wstring CacheNames::cache(std::uint64_t size) const {
    // With group "app-1a", size 4096 and extension "jsa" this is the folder, then
    // "app-1a-<key>-4096.jsa".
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

std::wstring cacheApplicationName(const std::wstring& executable) {
    std::size_t start = executable.find_last_of(std::wstring(1, platform::kDirSeparator) + L"/");
    std::wstring name = start == std::wstring::npos ? executable : executable.substr(start + 1);
    // The ending is matched in any case and only after at least one more character: "x.EXE"
    // becomes "x", ".exe" stays.
    if (name.size() > 4 && toLowerAscii(name.substr(name.size() - 4)) == L".exe") name.resize(name.size() - 4);
    for (wchar_t& c : name) {
        const bool kept = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || isDigit(c) || c == L'.' ||
                          c == L'_' || c == L'-';
        if (!kept) c = L'_';
    }
    if (name.size() > 40) name.resize(40);
    // The name is empty only when the path is empty or ends in a separator.
    return name.empty() ? std::wstring(L"app") : name;
}

bool parseCacheFileName(const std::wstring& group, const std::wstring& name, CacheFileName& parsed) {
    const std::wstring prefix = group + L"-";
    // After the group and its dash come exactly 16 hex digits of key.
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
    // Searching from 1 skips the tail's leading '-' or '.'; "-4096.jsa" gives number "4096" and
    // suffix "jsa".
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
    // ".12.tmp" is a temporary file of process 12, while "-12.tmp" and ".12.jsa" are rejected; a
    // process id must fit 32 bits.
    if (tail[0] != L'.' || number > 0xFFFFFFFFULL) return false;
    parsed.pid = static_cast<unsigned long>(number);
    if (suffix == L"tmp") parsed.kind = CacheFileName::Kind::Temporary;
    else if (suffix == L"aotconf") parsed.kind = CacheFileName::Kind::Configuration;
    else return false;
    return true;
}

}  // namespace tovik
