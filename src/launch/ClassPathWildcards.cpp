/*
 * Expands class-path wildcard entries before the path list reaches the JVM. The list is split at
 * the path-list separator, each wildcard entry is replaced by its folder's jar files, and all
 * entries are joined again with the same separator.
 */
#include "launch/ClassPathWildcards.h"

#include <string_view>
#include <vector>

#include "base/TextReaders.h"
#include "platform/Files.h"

namespace tovik {
namespace {

bool isSeparator(wchar_t c) { return c == L'/' || c == platform::kDirSeparator; }

bool isWildcard(const std::wstring& entry) {
    if (entry.empty() || entry.back() != L'*') return false;
    if (entry.size() > 1 && !isSeparator(entry[entry.size() - 2])) return false;
    return !platform::existsLiterally(entry);  // a file really named so is taken as it is
}

bool isJarName(const std::wstring& name) { return endsWith(name, L".jar") || endsWith(name, L".JAR"); }

void appendEntry(std::wstring& list, bool& first, std::wstring_view entry) {
    if (!first) list += platform::kPathListSeparator;
    list += entry;
    first = false;
}

}  // namespace

std::wstring expandClassPathWildcards(const std::wstring& pathList) {
    // A list with no asterisk is returned untouched, without being split.
    if (pathList.find(L'*') == std::wstring::npos) return pathList;
    std::wstring expanded;
    bool first = true;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = pathList.find(platform::kPathListSeparator, start);
        const std::wstring entry = pathList.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        if (isWildcard(entry)) {
            const std::wstring folder = entry.substr(0, entry.size() - 1);  // keeps its separator
            // A bare "*" searches the current folder. The folder text stays empty, so each jar
            // appears by its name alone, as "a.jar" rather than "./a.jar".
            platform::DirectorySearch search(folder.empty() ? std::wstring(L".") + platform::kDirSeparator : folder);
            platform::DirectoryEntry found;
            // A folder that cannot be opened adds nothing, just like one without jars.
            while (search.isOpen() && search.next(found))
                if (isJarName(found.name))
                    appendEntry(expanded, first, folder + found.name);
        } else {
            // Empty entries are kept as well, so two adjacent separators keep an empty entry
            // between them, and a trailing separator survives.
            appendEntry(expanded, first, entry);
        }
        if (end == std::wstring::npos) break;
        start = end + 1;
    }
    return expanded;
}

}  // namespace tovik
