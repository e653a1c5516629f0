// Any bytes as the resource section of a program, the input of tovik-pack's
// resource-section writer: reading them never crashes, hangs or allocates
// beyond them; a section that is read is written anew at another address and
// reads back as the same tree. The same bytes as a version resource and as a
// manifest: the version reader never reads outside them, the XML check names
// a line of them, and the manifest editor either refuses them with their name
// or sets what it is asked to, the same way twice.
#include <algorithm>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "PeFixture.h"
#include "base/LauncherError.h"
#include "config/FileEncoding.h"
#include "pack/ManifestText.h"
#include "pack/PeImage.h"
#include "pack/ResourceReader.h"
#include "pack/ResourceWriter.h"
#include "pack/VersionResource.h"
#include "pack/XmlChecker.h"

using namespace tovik;
using namespace tovik::pack;

namespace {

// A program whose second section's data are the bytes, named by the resource
// directory.
std::string programWith(const std::string& section, std::uint32_t& address) {
    test::PeFixture fixture;
    fixture.sections.push_back({".text", std::string(16, '\xC3'), 0, 0x60000020, false});
    fixture.sections.push_back({".rsrc", section.empty() ? std::string(1, '\0') : section, 0, 0x40000040, false});
    fixture.rawResourceSection = 1;
    address = fixture.addresses()[1];
    return fixture.build();
}

// The well-formedness check names a line of the text, and a document it
// accepts stays accepted with a comment after it, but not with a second root.
void checkXml(const std::string& bytes) {
    std::string root;
    const XmlChecker::Problem problem = XmlChecker::check(bytes, &root);
    const std::size_t lines = 1 + static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
    if (problem.what.empty() != (problem.line == 0) || problem.line > lines)
        fuzz::finding("a problem without its line, or beyond the text", problem.what);
    if (!problem.what.empty()) return;
    if (root.empty()) fuzz::finding("a document accepted without a root", L"");
    if (!XmlChecker::check(bytes + "<!-- -->").what.empty()) fuzz::finding("a comment after the root refused", L"");
    if (XmlChecker::check(bytes + "<" + root + "/>").what.empty()) fuzz::finding("a second root accepted", L"");
}

void checkManifest(const std::string& bytes) {
    std::string first;
    try {
        ManifestText text(bytes, L"m");
        text.setExecutionLevel("requireAdministrator");
        text.setActiveCodePage("UTF-8");
        first = text.text();
    } catch (const LauncherError& error) {
        if (error.message().rfind(L"m: ", 0) != 0) fuzz::finding("a manifest refusal without its name", error.message());
        return;
    }
    if (first.find("requireAdministrator") == std::string::npos || first.find(">UTF-8<") == std::string::npos)
        fuzz::finding("a manifest accepted without the settings", fuzz::latin1(reinterpret_cast<const std::uint8_t*>(first.data()), first.size()));
    try {
        ManifestText again(first, L"m");
        again.setExecutionLevel("requireAdministrator");
        again.setActiveCodePage("UTF-8");
        if (again.text() != first) fuzz::finding("setting the same again changed the manifest", L"");
    } catch (const LauncherError& error) {
        fuzz::finding("an edited manifest is refused", error.message());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    for (const auto& [key, text] : VersionResource::readStrings(input))
        if (key.size() > size || text.size() > size) fuzz::finding("version strings longer than the resource", key);
    if (isWellFormedUtf8(input)) checkXml(input);
    checkManifest(input);

    std::uint32_t address = 0;
    const std::string program = programWith(input, address);
    ResourceTree tree;
    try {
        tree = ResourceReader::read(PeImage::read(program, L"fuzz.exe")).tree;
    } catch (const LauncherError& error) {
        if (error.message().rfind(L"fuzz.exe is not a Windows program: ", 0) != 0)
            fuzz::finding("a refusal that does not name the program", error.message());
        return 0;
    }
    try {
        // Written for the address the fixture gives the section, read back there.
        const std::string written = ResourceWriter::write(tree, address);
        std::uint32_t writtenAddress = 0;
        const std::string placed = programWith(written, writtenAddress);
        if (writtenAddress != address) fuzz::finding("the fixture moved the section", L"");
        const ResourceTree back = ResourceReader::read(PeImage::read(placed, L"back.exe")).tree;
        if (ResourceWriter::write(back, writtenAddress) != ResourceWriter::write(tree, writtenAddress))
            fuzz::finding("the resources did not read back", L"");
        // Elsewhere only the data entries' addresses differ.
        if (ResourceWriter::write(back, 0x9000).size() != written.size()) fuzz::finding("a layout of another size", L"");
    } catch (const LauncherError& error) {
        fuzz::finding("resources that were read cannot be written and read back", error.message());
    }
    return 0;
}
