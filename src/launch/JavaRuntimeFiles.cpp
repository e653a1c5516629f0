#include "launch/JavaRuntimeFiles.h"

#include <cwctype>

#include "platform/platform.h"

namespace tovik::javaruntime {
namespace {

bool isSeparator(wchar_t c) { return c == platform::kDirSeparator || c == L'/'; }

// Splits `path` at its last separator: `path` keeps what stands before it
// (without separators at its end), `name` gets what follows. Without a
// separator, `path` becomes empty.
void splitLast(std::wstring& path, std::wstring& name) {
    std::size_t end = path.size();
    while (end > 0 && isSeparator(path[end - 1])) --end;
    std::size_t start = end;
    while (start > 0 && !isSeparator(path[start - 1])) --start;
    name = path.substr(start, end - start);
    while (start > 0 && isSeparator(path[start - 1])) --start;
    path.resize(start);
}

bool sameName(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const bool equal = platform::kPathsIgnoreCase ? std::towlower(a[i]) == std::towlower(b[i]) : a[i] == b[i];
        if (!equal) return false;
    }
    return true;
}

}  // namespace

std::wstring homeOfJvmLibrary(const std::wstring& jvmPath) {
    std::wstring path = jvmPath;
    std::wstring library, type, bin;
    splitLast(path, library);
    splitLast(path, type);
    const bool relative = path.find_first_of(L"/\\") == std::wstring::npos && path.find(L':') == std::wstring::npos;
    splitLast(path, bin);
    // kBinFolder is the folder's name behind one separator.
    if (library.empty() || type.empty() || !sameName(bin, std::wstring(kBinFolder + 1))) return std::wstring();
    // bin\server\jvm.dll lies in the current folder's installation; a bin
    // folder at the root of a drive belongs to no Java home.
    if (path.empty()) return relative ? std::wstring(L".") : std::wstring();
    return path;
}

}  // namespace tovik::javaruntime
