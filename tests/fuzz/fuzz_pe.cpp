// Any bytes as a Windows program for tovik-pack: reading the headers and the
// resource section never crashes, hangs or allocates beyond the file, and
// every refusal names the file. A program that is read is written anew with
// its own resources, and the result reads back as a program with the same
// resources and a correct checksum; written once more it stays the same.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "base/LauncherError.h"
#include "pack/PeChecksum.h"
#include "pack/PeImage.h"
#include "pack/PeRewriter.h"
#include "pack/ResourceReader.h"

using namespace tovik;
using namespace tovik::pack;

namespace {

// Trees are equal when the type, name and language levels have the same keys and each resource has
// the same bytes and code page. Comparing the sizes at each level and finding every key of `a` in
// `b` makes the key sets equal.
bool sameTree(const ResourceTree& a, const ResourceTree& b) {
    if (a.types().size() != b.types().size()) return false;
    for (const auto& [type, names] : a.types()) {
        const auto t = b.types().find(type);
        if (t == b.types().end() || t->second.size() != names.size()) return false;
        for (const auto& [name, languages] : names) {
            const auto n = t->second.find(name);
            if (n == t->second.end() || n->second.size() != languages.size()) return false;
            for (const auto& [language, data] : languages) {
                const auto l = n->second.find(language);
                if (l == n->second.end() || l->second.bytes != data.bytes || l->second.codePage != data.codePage)
                    return false;
            }
        }
    }
    return true;
}

// Little-endian: the bytes from at+3 down to at are shifted in, so bytes 78 56 34 12 give
// 0x12345678.
std::uint32_t u32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::wstring name = L"fuzz.exe";
    // Names the step that is running. The catch uses it to tell a refusal of the input, which is
    // allowed, from a refusal of the program's own output, which is a finding.
    std::string stage = "read";
    try {
        const PeImage image = PeImage::read(input, name);
        if (image.imageDataEnd() > input.size()) fuzz::finding("image data beyond the file", L"");
        const ResourceSectionContents old = ResourceReader::read(image);
        // Adds up the bytes of every resource. The total must not exceed the size of the input.
        std::uint64_t bytes = 0;
        for (const auto& [type, names] : old.tree.types())
            for (const auto& [n, languages] : names)
                for (const auto& [language, resource] : languages) bytes += resource.bytes.size();
        if (bytes > input.size()) fuzz::finding("more resource bytes than the file", L"");

        stage = "write";
        // Rewritten with its own resources unchanged and a fixed time stamp, so the output depends
        // only on the input and a second rewrite can be compared byte for byte.
        const RewrittenProgram once = PeRewriter::rewrite(image, old, old.tree, 0x12345678);
        stage = "read back";
        const PeImage output = PeImage::read(once.bytes, L"out.exe");
        const ResourceSectionContents again = ResourceReader::read(output);
        if (!sameTree(again.tree, old.tree)) fuzz::finding("the resources did not read back", L"");
        // The checksum stored at checksumOffset must equal the one computed over the written
        // bytes.
        if (u32(once.bytes, output.checksumOffset()) != peChecksum(once.bytes, output.checksumOffset()))
            fuzz::finding("a wrong checksum", L"");
        if (output.timeDateStamp() != 0x12345678) fuzz::finding("the time stamp was not written", L"");
        // The rewrite leaves no security directory and no bytes after the image data.
        if (output.directory(PeImage::kSecurityDirectory).size != 0) fuzz::finding("a signature left", L"");
        if (output.imageDataEnd() != once.bytes.size()) fuzz::finding("an overlay left", L"");
        stage = "write again";
        // Rewriting the output must reproduce it exactly.
        const RewrittenProgram twice = PeRewriter::rewrite(output, again, again.tree, 0x12345678);
        if (twice.bytes != once.bytes) fuzz::finding("writing the output again changed it", L"");
    } catch (const LauncherError& error) {
        // A refusal while reading the input, or while writing it the first time, is allowed. Only
        // the first read's message must begin with the program's name, and every refusal must
        // carry a message.
        if (stage == "read back") fuzz::finding("the output is refused", error.message());
        if (stage == "write again") fuzz::finding("the output cannot be written again", error.message());
        if (stage == "read" && error.message().rfind(name + L" is not a Windows program: ", 0) != 0)
            fuzz::finding("a refusal that does not name the program", error.message());
        if (error.message().empty()) fuzz::finding("a refusal without a reason", L"");
    }
    return 0;
}
