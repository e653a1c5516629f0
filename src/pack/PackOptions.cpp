/*
 * Parses tovik-pack's arguments into PackOptions using two tables of pointers to members: text
 * options that take a value and flags that take none, so an option is added as a field plus one
 * table row. --help anywhere is answered before anything else is checked. Words that are not
 * options become INPUT and OUTPUT; conflicting options, a wrong number of files, an invalid
 * version and an unknown execution level are then refused with LauncherError.
 */
#include "pack/PackOptions.h"

#include "base/LauncherError.h"
#include "base/TextReaders.h"
#include "pack/VersionNumber.h"

namespace tovik::pack {
namespace {

struct TextOption {
    const wchar_t* name;
    // The member this option's value is stored in.
    std::optional<std::wstring> PackOptions::*field;
};

// Names are compared exactly, so letter case counts: "--ICON" is unknown.
constexpr TextOption kTextOptions[] = {
    {L"--icon", &PackOptions::icon},
    {L"--version", &PackOptions::version},
    {L"--product-version", &PackOptions::productVersion},
    {L"--product-name", &PackOptions::productName},
    {L"--file-description", &PackOptions::fileDescription},
    {L"--company", &PackOptions::company},
    {L"--copyright", &PackOptions::copyright},
    {L"--original-filename", &PackOptions::originalFilename},
    {L"--internal-name", &PackOptions::internalName},
    {L"--execution-level", &PackOptions::executionLevel},
    {L"--lap", &PackOptions::lap},
    {L"--jar", &PackOptions::jar},
};

struct FlagOption {
    const wchar_t* name;
    bool PackOptions::*field;
};

// Flags take no value; "--utf8=yes" finds no flag and no text option, and is refused as an unknown
// option.
constexpr FlagOption kFlagOptions[] = {
    {L"--utf8", &PackOptions::utf8},
    {L"--no-jar", &PackOptions::noJar},
};

// The version resource's options: any of them makes it describe the application.
constexpr std::optional<std::wstring> PackOptions::*kVersionFields[] = {
    &PackOptions::version,     &PackOptions::productVersion, &PackOptions::productName,
    &PackOptions::fileDescription, &PackOptions::company,    &PackOptions::copyright,
    &PackOptions::originalFilename, &PackOptions::internalName,
};

// The spellings written into the manifest.
constexpr const wchar_t* kExecutionLevels[] = {L"asInvoker", L"highestAvailable", L"requireAdministrator"};

const std::wstring kSeeHelp = L" (tovik-pack --help shows the usage)";

// The level as the manifest spells it, given in any letter case.
std::wstring canonicalLevel(const std::wstring& given) {
    // "REQUIREADMINISTRATOR" matches "requireAdministrator" and is returned in the table's
    // spelling.
    for (const wchar_t* level : kExecutionLevels)
        if (toLowerAscii(given) == toLowerAscii(level)) return level;
    throw LauncherError(L"unknown execution level " + given + L": asInvoker, highestAvailable or requireAdministrator");
}

}  // namespace

// A field given with an empty value, e.g. "--company=", is set and still counts.
bool PackOptions::describesVersion() const {
    for (auto field : kVersionFields)
        if (this->*field) return true;
    return false;
}

PackOptions PackOptions::parse(const std::vector<std::wstring>& arguments) {
    PackOptions options;
    // Checked over every argument first, so "tovik-pack --bogus --help" shows the usage instead of
    // refusing --bogus.
    for (const std::wstring& argument : arguments)
        if (argument == L"--help" || argument == L"-h") {
            options.help = true;
            return options;
        }
    std::vector<std::wstring> files;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::wstring& argument = arguments[i];
        // An argument of one character, such as "-", or one not starting with '-', is a file name.
        if (optionsEnded || argument.size() < 2 || argument[0] != L'-') {
            files.push_back(argument);
            continue;
        }
        // After "--", every argument, even "-x", is a file name.
        if (argument == L"--") {
            optionsEnded = true;
            continue;
        }
        const FlagOption* flag = nullptr;
        for (const FlagOption& candidate : kFlagOptions)
            if (argument == candidate.name) flag = &candidate;
        if (flag) {
            // A flag given a second time is refused.
            if (options.*(flag->field)) throw LauncherError(std::wstring(flag->name) + L" is given twice");
            options.*(flag->field) = true;
            continue;
        }
        // "--name VALUE" or "--name=VALUE".
        const std::size_t equals = argument.find(L'=');
        // Only the first '=' splits, so "--icon=a=b.ico" gives the value "a=b.ico".
        const std::wstring name = argument.substr(0, equals);
        const TextOption* option = nullptr;
        for (const TextOption& candidate : kTextOptions)
            if (name == candidate.name) option = &candidate;
        if (!option) throw LauncherError(L"unknown option " + name + kSeeHelp);
        std::wstring value;
        if (equals != std::wstring::npos) {
            value = argument.substr(equals + 1);
        } else {
            if (i + 1 >= arguments.size()) throw LauncherError(name + L" needs a value" + kSeeHelp);
            // The next argument is taken whatever it is: "--company --utf8" makes "--utf8" the
            // company.
            value = arguments[++i];
        }
        // A second value for the same option is refused, whether it came as "--name VALUE" or
        // "--name=VALUE".
        if (options.*(option->field)) throw LauncherError(name + L" is given twice");
        options.*(option->field) = value;
    }
    if (options.jar && options.noJar) throw LauncherError(L"--jar and --no-jar cannot both be given" + kSeeHelp);
    // Exactly two file names are needed; the third, when present, is named in the refusal.
    if (files.size() < 2) throw LauncherError(L"INPUT and OUTPUT are both needed" + kSeeHelp);
    if (files.size() > 2) throw LauncherError(L"one INPUT and one OUTPUT are taken, not also " + files[2] + kSeeHelp);
    options.input = files[0];
    options.output = files[1];
    // Parsed only to refuse an invalid version here; the parsed number is not kept.
    if (options.version) VersionNumber::parse(*options.version);
    // Stored in the manifest's spelling, so later code sees one of the three levels exactly.
    if (options.executionLevel) options.executionLevel = canonicalLevel(*options.executionLevel);
    return options;
}

std::wstring PackOptions::usage() {
    return L"Usage: tovik-pack [options] INPUT OUTPUT\n"
           L"Gives a Tovik Windows program (INPUT) the application's icon, version, manifest\n"
           L"options and configuration, and writes it to OUTPUT (which may be INPUT).\n"
           L"\n"
           L"  --icon FILE                  the icon: a .ico file (one or more images) or a .png file\n"
           L"  --version A[.B[.C[.D]]]      the file and product version (numbers 0 to 65535)\n"
           L"  --product-version TEXT       the ProductVersion string (default: as --version)\n"
           L"  --product-name TEXT          ProductName (default: OUTPUT's name without .exe)\n"
           L"  --file-description TEXT      FileDescription, what Task Manager shows (default: the same)\n"
           L"  --company TEXT               CompanyName\n"
           L"  --copyright TEXT             LegalCopyright\n"
           L"  --original-filename TEXT     OriginalFilename (default: OUTPUT's file name)\n"
           L"  --internal-name TEXT         InternalName (default: OUTPUT's name without .exe)\n"
           L"  --execution-level LEVEL      asInvoker, highestAvailable or requireAdministrator\n"
           L"  --utf8                       the manifest's active code page becomes UTF-8\n"
           L"  --lap FILE                   embed this configuration; the program then reads no .lap file\n"
           L"  --jar FILE                   build this jar into the program, which then runs it as its main jar\n"
           L"                               (and needs no configuration); a program that carries a jar keeps it\n"
           L"                               unless --jar replaces it\n"
           L"  --no-jar                     leave out the jar INPUT carries\n"
           L"  --help                       show this text\n"
           L"\n"
           L"Each option at most once, as \"--name VALUE\" or \"--name=VALUE\". Without a version option\n"
           L"the version resource stays as it is. An Authenticode signature is removed: sign OUTPUT\n"
           L"again. SOURCE_DATE_EPOCH, when set, becomes the program's time stamp.";
}

}  // namespace tovik::pack
