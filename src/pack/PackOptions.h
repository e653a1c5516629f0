// tovik-pack's command line: INPUT, OUTPUT and the options, each at most
// once, read by one table.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tovik::pack {

struct PackOptions {
    std::wstring input;
    std::wstring output;
    std::optional<std::wstring> icon;
    std::optional<std::wstring> version;
    std::optional<std::wstring> productVersion;
    std::optional<std::wstring> productName;
    std::optional<std::wstring> fileDescription;
    std::optional<std::wstring> company;
    std::optional<std::wstring> copyright;
    std::optional<std::wstring> originalFilename;
    std::optional<std::wstring> internalName;
    std::optional<std::wstring> executionLevel;  // as the manifest spells it
    std::optional<std::wstring> lap;
    std::optional<std::wstring> jar;
    bool noJar = false;
    bool utf8 = false;
    bool help = false;

    // True when any option of the version resource is given.
    bool describesVersion() const;

    // Reads the arguments after the program's name. "--help" (or "-h")
    // anywhere asks for the usage alone. Refuses an unknown option or level,
    // an option given twice or without its value, a version that is not one,
    // and anything but one INPUT and one OUTPUT, with a LauncherError.
    static PackOptions parse(const std::vector<std::wstring>& arguments);
    // What --help prints.
    static std::wstring usage();
};

}  // namespace tovik::pack
