// The version resource (VS_VERSIONINFO): the fixed part (VS_FIXEDFILEINFO:
// file and product version, an application for Windows NT), one string
// table 040904B0 (English (United States), UTF-16) and the VarFileInfo
// Translation that names it. Also reads the strings of an existing one.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pack/VersionNumber.h"

namespace tovik::pack {

using VersionStrings = std::vector<std::pair<std::wstring, std::wstring>>;

class VersionResource {
public:
    // The resource's bytes; the strings in the order given. Throws a
    // LauncherError when they do not fit in a version resource (64 KB).
    static std::string build(const VersionNumber& fileVersion, const VersionNumber& productVersion,
                             const VersionStrings& strings);
    // The strings of the first string table, in their order; none when the
    // resource is not one that can be read (it is then only replaced).
    static VersionStrings readStrings(std::string_view resource);
    // The text of one string, or empty.
    static std::wstring find(const VersionStrings& strings, const std::wstring& key);
};

}  // namespace tovik::pack
