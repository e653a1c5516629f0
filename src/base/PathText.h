// Path texts as the launcher composes them: folders joined with the
// platform's separator.
#pragma once

#include <string>

#include "platform/Files.h"

namespace tovik {

// The folder with one separator at its end (the empty text becomes the
// separator alone).
inline std::wstring withSeparator(const std::wstring& folder) {
    if (!folder.empty() && folder.back() == platform::kDirSeparator) return folder;
    return folder + platform::kDirSeparator;
}

// The path without separators ('/' on every system, and the platform's own) at
// its end; a path of one character is kept.
inline std::wstring withoutTrailingSeparators(std::wstring path) {
    while (path.size() > 1 && (path.back() == platform::kDirSeparator || path.back() == L'/')) path.pop_back();
    return path;
}

// The folder of a path: the text before its last separator ('/' on every
// system, and the platform's own); empty when it has none.
inline std::wstring folderOf(const std::wstring& path) {
    const std::size_t last = path.find_last_of(std::wstring(1, platform::kDirSeparator) + L"/");
    return last == std::wstring::npos ? std::wstring() : path.substr(0, last);
}

// A relative `path` taken against `home`, as the system would take it with
// `home` as the current folder: "jre" in "C:\App" is "C:\App\jre", "." is the
// home itself and a leading "./" is dropped. An absolute path, and any path
// when `home` is empty, stays as it is.
inline std::wstring resolvedAgainst(const std::wstring& home, std::wstring path) {
    if (home.empty() || !platform::isRelativePath(path)) return path;
    auto isSeparator = [](wchar_t c) { return c == platform::kDirSeparator || c == L'/'; };
    while (path.size() >= 2 && path[0] == L'.' && isSeparator(path[1])) {
        std::size_t next = 2;
        while (next < path.size() && isSeparator(path[next])) ++next;
        path.erase(0, next);
    }
    if (path.empty() || path == L".") return home;
    return withSeparator(home) + path;
}

}  // namespace tovik
