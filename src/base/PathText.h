// Path texts as the launcher composes them: folders joined with the
// platform's separator.
#pragma once

#include <string>

#include "platform/platform.h"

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

}  // namespace tovik
