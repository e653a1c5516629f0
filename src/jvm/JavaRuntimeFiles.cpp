#include "jvm/JavaRuntimeFiles.h"

#include "base/TextReaders.h"
#include "platform/Files.h"
#include "platform/JavaInstallation.h"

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

}  // namespace

std::wstring homeOfJvmLibrary(const std::wstring& jvmPath) {
    std::wstring path = jvmPath;
    std::wstring library, type, bin;
    splitLast(path, library);
    splitLast(path, type);
    const std::wstring binFolder = path;
    splitLast(path, bin);
    // The companion folder is the folder's name behind one separator.
    const std::wstring binName = platform::javaInstallationLayout().companionFolder + 1;
    if (library.empty() || type.empty() || (platform::kPathsIgnoreCase ? toLowerAscii(bin) : bin) != binName)
        return std::wstring();
    if (!path.empty()) return path;
    // bin\server\jvm.dll lies in the current folder's installation; a bin
    // folder at the root of a drive belongs to no Java home.
    return binFolder == bin ? std::wstring(L".") : std::wstring();
}

}  // namespace tovik::javaruntime
