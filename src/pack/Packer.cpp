/*
 * Reads the input program as a checked PE image, loads its resources into a tree, changes that
 * tree as the options ask, and has PeRewriter write the whole program anew in memory. The jar to
 * carry is settled first, from --jar, from the input itself, or not at all with --no-jar. Each
 * later step (icon, version strings, manifest, embedded configuration) works on the tree alone and
 * runs only when its options are given. When a jar is carried, its record in the resources must
 * hold the offset where the jar is appended, so the program is rewritten once to learn that offset
 * and again with it. Failures of any step become a LauncherError.
 */
#include "pack/Packer.h"

#include <vector>

#include "base/LauncherError.h"
#include "base/TextReaders.h"
#include "config/EmbeddedConfiguration.h"
#include "config/PropertiesFile.h"
#include "config/PropertyFileEntry.h"
#include "config/EmbeddedJar.h"
#include "pack/CarriedJar.h"
#include "pack/IconFile.h"
#include "pack/IconResources.h"
#include "pack/ManifestText.h"
#include "pack/PeImage.h"
#include "pack/ResourceReader.h"
#include "pack/VersionNumber.h"
#include "pack/VersionResource.h"
#include "platform/DecimalText.h"
#include "platform/Files.h"
#include "platform/Process.h"

#ifndef TOVIK_PACK_VERSION
#define TOVIK_PACK_VERSION "0"
#endif

namespace tovik::pack {
namespace {

constexpr std::uint16_t kVersionResourceName = 1;
constexpr std::uint16_t kProcessManifest = 1;
constexpr std::uint16_t kLanguageNeutral = 0;

// The last part of a path; on Windows either separator ends a folder.
std::wstring fileNameOf(const std::wstring& path) {
    // Takes the last separator of either kind when the platform's is not '/'; for example
    // "out\dist/app.exe" yields "app.exe", and a path with no separator is returned whole.
    std::size_t slash = path.rfind(platform::kDirSeparator);
    if (platform::kDirSeparator != L'/') {
        const std::size_t other = path.rfind(L'/');
        if (other != std::wstring::npos && (slash == std::wstring::npos || other > slash)) slash = other;
    }
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring withoutExe(const std::wstring& name) {
    // The suffix test ignores case but the name keeps its own: "App.EXE" gives "App".
    return endsWith(toLowerAscii(name), L".exe") ? name.substr(0, name.size() - 4) : name;
}

std::string ascii(const std::wstring& text) {
    std::string narrow;
    // Each character keeps only its low byte, so only ASCII text comes through unchanged.
    for (wchar_t c : text) narrow += static_cast<char>(c);
    return narrow;
}

}  // namespace

std::string Packer::readFile(const std::wstring& path, const std::wstring& what, std::uint64_t limit) {
    std::string bytes;
    switch (platform::readRegularFile(path, limit, bytes)) {
        case platform::FileRead::Read:
            break;
        case platform::FileRead::NotOpened:
            throw LauncherError(L"cannot read " + what + L" " + path);
        case platform::FileRead::TooLarge:
            // The limit is shown in whole MB, rounded down by the shift; kMaxFileBytes shows as 64
            // MB, and the program limit gets a note because it is the sum of two limits.
            throw LauncherError(what + L" " + path + L" is larger than " + platform::decimalText(limit >> 20) + L" MB" +
                                (limit == kMaxProgramBytes ? L" (a program of 64 MB and a jar of 2 GB)" : L""));
    }
    return bytes;
}

std::optional<std::uint32_t> Packer::sourceDateEpoch() {
    std::wstring value;
    // Unset or empty means no stamp is given, and pack then keeps the input's own.
    if (!platform::getEnvironment(L"SOURCE_DATE_EPOCH", value) || value.empty()) return std::nullopt;
    std::uint64_t seconds = 0;
    for (wchar_t c : value) {
        // Refusing once the value already exceeds 32 bits, before the next digit is added, keeps
        // the 64-bit sum from overflowing; "99999999999" is refused at its eleventh digit. A sign
        // or a space is refused as a non-digit.
        if (c < L'0' || c > L'9' || seconds > 0xFFFFFFFFull)
            throw LauncherError(L"SOURCE_DATE_EPOCH=" + value + L" is not a number of seconds from 0 to 4294967295");
        seconds = seconds * 10 + static_cast<std::uint64_t>(c - L'0');
    }
    // Catches a value that crosses the limit only with its last digit, such as "4294967296".
    if (seconds > 0xFFFFFFFFull)
        throw LauncherError(L"SOURCE_DATE_EPOCH=" + value + L" is not a number of seconds from 0 to 4294967295");
    return static_cast<std::uint32_t>(seconds);
}

std::wstring Packer::launcherComment(const ResourceTree& tree) {
    const ResourceData* old = tree.first(kTypeVersion);
    const VersionStrings strings = old ? VersionResource::readStrings(old->bytes) : VersionStrings();
    const std::wstring comments = VersionResource::find(strings, L"Comments");
    // A Comments string with the prefix comes from an earlier pack and is kept, so packing a
    // packed program again does not change the launcher's name.
    if (startsWith(comments, kCommentPrefix)) return comments;
    const std::wstring productVersion = VersionResource::find(strings, L"ProductVersion");
    // The launcher's own version resource names the product "Tovik"; its product version then
    // gives the launcher's version.
    if (VersionResource::find(strings, L"ProductName") == L"Tovik" && !productVersion.empty())
        return kCommentPrefix + productVersion;
    // The empty wide literal joined to the macro's narrow literal makes the whole a wide string,
    // so the default gives "Tovik Java launcher 0".
    return kCommentPrefix + std::wstring(L"" TOVIK_PACK_VERSION);
}

void Packer::setVersion(ResourceTree& tree, const PackOptions& options) {
    // Without --version the default VersionNumber is written.
    const VersionNumber number = options.version ? VersionNumber::parse(*options.version) : VersionNumber();
    // Names default to the output's file name: "dist/MyApp.exe" gives "MyApp" for the description,
    // internal and product names, and "MyApp.exe" for OriginalFilename.
    const std::wstring fileName = fileNameOf(options.output);
    const std::wstring name = withoutExe(fileName);
    const std::wstring versionText = number.text();
    VersionStrings strings;
    // Must run before the old version resource is removed below, since launcherComment reads it.
    strings.emplace_back(L"Comments", launcherComment(tree));
    if (options.company) strings.emplace_back(L"CompanyName", *options.company);
    strings.emplace_back(L"FileDescription", options.fileDescription.value_or(name));
    strings.emplace_back(L"FileVersion", versionText);
    strings.emplace_back(L"InternalName", options.internalName.value_or(name));
    if (options.copyright) strings.emplace_back(L"LegalCopyright", *options.copyright);
    strings.emplace_back(L"OriginalFilename", options.originalFilename.value_or(fileName));
    strings.emplace_back(L"ProductName", options.productName.value_or(name));
    strings.emplace_back(L"ProductVersion", options.productVersion.value_or(versionText));

    // Keeps the old resource's language, else US English; it is read before the removal drops it.
    const ResourceId language = tree.firstLanguage(kTypeVersion, kLanguageEnglishUs);
    tree.remove(kTypeVersion);
    // The one number is given as both the file version and the product version, with code page 0.
    tree.set(kTypeVersion, kVersionResourceName, language, {VersionResource::build(number, number, strings), 0});
}

void Packer::editManifest(ResourceTree& tree, const PackOptions& options, const std::wstring& programName) {
    // Defaults for a program with no manifest; first() replaces them with the found one's name and
    // language, so an existing manifest is replaced where it stands.
    ResourceId name = kProcessManifest;
    ResourceId language = kLanguageEnglishUs;
    const ResourceData* old = tree.first(kTypeManifest, &name, &language);
    ManifestText manifest(old ? old->bytes : ManifestText::minimal(), L"the manifest of " + programName);
    if (options.executionLevel) manifest.setExecutionLevel(ascii(*options.executionLevel));
    if (options.utf8) manifest.setActiveCodePage("UTF-8");
    // The old resource's code page is kept; a new manifest gets 0.
    const std::uint32_t codePage = old ? old->codePage : 0;
    tree.set(kTypeManifest, name, language, {manifest.text(), codePage});
}

void Packer::embedConfiguration(ResourceTree& tree, const std::wstring& lapFile) {
    // Read as the launcher reads its file, with its refusals; the bytes are
    // embedded as they are, and decoded by the launcher as a file's are.
    std::string bytes = PropertiesFile::readConfigurationFile(lapFile);
    std::vector<PropertyFileEntry> entries;
    PropertiesFile::readEntries(bytes, entries);
    const ResourceId name = ResourceId::named(kEmbeddedConfigurationName);
    // Any configuration embedded by an earlier pack is removed before the new one is set.
    tree.remove(kEmbeddedConfigurationType, name);
    tree.set(kEmbeddedConfigurationType, name, kLanguageNeutral, {std::move(bytes), 0});
}

RewrittenProgram Packer::pack(const PackOptions& options, std::optional<std::uint32_t> timeDateStamp) {
    // The larger program limit lets an input that already carries a jar be read.
    const PeImage image = PeImage::read(readFile(options.input, L"the program", kMaxProgramBytes), options.input);
    const ResourceSectionContents old = ResourceReader::read(image);
    // A copy is changed; `old` stays as read because the rewriter needs its data ranges and the
    // input's jar is looked up in it.
    ResourceTree tree = old.tree;
    // The jar first: a refused one stops the tool before anything else is read.
    std::optional<std::string> jar;
    if (options.jar) jar = CarriedJar::fromFile(*options.jar);
    else if (!options.noJar) jar = CarriedJar::ofProgram(image, old.tree, options.input);
    if (options.icon) IconResources::replace(tree, IconFile::read(readFile(*options.icon, L"the icon"), *options.icon));
    if (options.describesVersion()) setVersion(tree, options);
    // The manifest is rewritten only when an option changes it.
    if (options.executionLevel || options.utf8) editManifest(tree, options, options.input);
    if (options.lap) embedConfiguration(tree, *options.lap);
    // A given stamp (such as SOURCE_DATE_EPOCH's) wins over the input's.
    const std::uint32_t stamp = timeDateStamp.value_or(image.timeDateStamp());
    if (!jar) {
        // A record left by an earlier pack would name a jar that is no longer appended.
        tree.remove(kEmbeddedJarType, ResourceId::named(kEmbeddedJarName));
        return PeRewriter::rewrite(image, old, tree, stamp);
    }
    // The record is of one size whatever it says: written once to learn where
    // the image ends, and again with that place.
    recordJar(tree, EmbeddedJar(0, jar->size()));
    // The size of the image written without the jar is where the jar will begin.
    const std::uint64_t offset = PeRewriter::rewrite(image, old, tree, stamp).bytes.size();
    recordJar(tree, EmbeddedJar(offset, jar->size()));
    RewrittenProgram program = PeRewriter::rewrite(image, old, tree, stamp, *jar);
    // Holds the first rewrite to the promise above: the second must lay out the image identically
    // for the record to be true.
    if (program.appendedAt != offset) throw LauncherError(L"the jar's place in " + options.output + L" moved");
    return program;
}

void Packer::recordJar(ResourceTree& tree, const EmbeddedJar& jar) {
    const ResourceId name = ResourceId::named(kEmbeddedJarName);
    // Removing first makes the record the only one under its name.
    tree.remove(kEmbeddedJarType, name);
    tree.set(kEmbeddedJarType, name, kLanguageNeutral, {jar.record(), 0});
}

}  // namespace tovik::pack
