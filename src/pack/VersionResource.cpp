/*
 * Writes a version resource as nested blocks and reads the strings of an existing one back.
 * block() appends a header, key, value and children, then patches in its total length. build()
 * nests the fixed part under VS_VERSION_INFO, the strings under a 040904B0 table in
 * StringFileInfo, and the Translation under VarFileInfo. readStrings() walks the same layout
 * through readBlock(), stopping quietly at the first block that does not fit within its parent.
 */
#include "pack/VersionResource.h"

#include <algorithm>

#include "base/LauncherError.h"
#include "pack/LittleEndian.h"
#include "pack/Utf16Text.h"
#include "platform/Text.h"

namespace tovik::pack {
namespace {

constexpr std::uint16_t kBinary = 0;
constexpr std::uint16_t kText = 1;
constexpr std::uint32_t kFixedSignature = 0xFEEF04BD;
constexpr std::uint32_t kFixedStructureVersion = 0x00010000;
constexpr std::uint32_t kFlagsMask = 0x3F;       // VS_FFI_FILEFLAGSMASK
constexpr std::uint32_t kWindowsNt = 0x00040004;  // VOS_NT_WINDOWS32
constexpr std::uint32_t kApplication = 1;         // VFT_APP
constexpr std::uint16_t kEnglishUs = 0x0409;
constexpr std::uint16_t kUtf16CodePage = 1200;

// UTF-16 code units followed by one zero unit, the form every key and string value takes here.
std::string utf16z(const std::wstring& text) {
    std::string bytes;
    for (char16_t unit : platform::toUtf16(text)) appendU16(bytes, static_cast<std::uint16_t>(unit));
    appendU16(bytes, 0);
    return bytes;
}

// One block: its length, the value's length, its type, its key, the value
// and the children, each of these at a 4-byte boundary.
std::string block(const std::wstring& key, std::uint16_t type, const std::string& value, std::uint16_t valueLength,
                  const std::vector<std::string>& children) {
    std::string out;
    // A placeholder for the length, overwritten by putU16 at the end once the children are
    // appended.
    appendU16(out, 0);
    appendU16(out, valueLength);
    appendU16(out, type);
    out += utf16z(key);
    padTo(out, 4);
    out += value;
    for (const std::string& child : children) {
        padTo(out, 4);
        out += child;
    }
    // The length field has 16 bits; because each nesting level is built by its own block() call,
    // every level is checked, the outermost included.
    if (out.size() > 0xFFFF) throw LauncherError(L"the version strings are too long for a version resource (64 KB)");
    putU16(out, 0, static_cast<std::uint16_t>(out.size()));
    return out;
}

// A non-throwing reader of one block, for resources of any origin.
struct Block {
    std::size_t end = 0;
    std::wstring key;
    std::size_t value = 0;      // where the value begins
    std::size_t children = 0;   // where the children begin
};

std::uint16_t u16At(std::string_view data, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(data[at]) |
                                      (static_cast<unsigned char>(data[at + 1]) << 8));
}

std::size_t align4(std::size_t n) { return (n + 3) & ~std::size_t(3); }

// Fails instead of throwing whenever the header, the length or the key's zero unit lies beyond
// `limit`. For key "A" at offset 0, the zero unit sits at 8, so the value begins at align4(10) =
// 12; the children never start past the block's end.
bool readBlock(std::string_view data, std::size_t at, std::size_t limit, Block& block) {
    if (at + 6 > limit) return false;
    const std::size_t length = u16At(data, at);
    if (length < 6 || at + length > limit) return false;
    block.end = at + length;
    const std::size_t valueLength = u16At(data, at + 2);
    const std::uint16_t type = u16At(data, at + 4);
    std::size_t k = at + 6;
    while (k + 2 <= block.end && u16At(data, k) != 0) k += 2;
    if (k + 2 > block.end) return false;
    block.key = wideFromUtf16(data.substr(at + 6, k - (at + 6)));
    block.value = align4(k + 2);
    // The value's length counts characters in a text block and bytes otherwise.
    block.children = std::min(block.end, align4(block.value + (type == kText ? 2 * valueLength : valueLength)));
    return true;
}

}  // namespace

std::string VersionResource::build(const VersionNumber& fileVersion, const VersionNumber& productVersion,
                                   const VersionStrings& strings) {
    std::string fixed;
    // Thirteen 32-bit fields in VS_FIXEDFILEINFO order: signature, structure version, file and
    // product versions, flags mask, flags, OS, type, subtype and the two date halves.
    for (std::uint32_t field : {kFixedSignature, kFixedStructureVersion, fileVersion.mostSignificant(),
                                fileVersion.leastSignificant(), productVersion.mostSignificant(),
                                productVersion.leastSignificant(), kFlagsMask, 0u, kWindowsNt, kApplication, 0u, 0u, 0u})
        appendU32(fixed, field);

    std::vector<std::string> entries;
    for (const auto& [key, text] : strings) {
        const std::string value = utf16z(text);
        // A text value's length counts UTF-16 units with the zero: "1.0" is 8 bytes, so its length
        // is 4.
        entries.push_back(block(key, kText, value, static_cast<std::uint16_t>(value.size() / 2), {}));
    }
    const std::string table = block(L"040904B0", kText, std::string(), 0, entries);
    const std::string stringInfo = block(L"StringFileInfo", kText, std::string(), 0, {table});
    std::string translation;
    appendU16(translation, kEnglishUs);
    appendU16(translation, kUtf16CodePage);
    // One language and one code page, 0x0409 and 1200 (0x04B0), the same pair that names the
    // 040904B0 table.
    const std::string var = block(L"Translation", kBinary, translation, 4, {});
    const std::string varInfo = block(L"VarFileInfo", kText, std::string(), 0, {var});
    return block(L"VS_VERSION_INFO", kBinary, fixed, static_cast<std::uint16_t>(fixed.size()), {stringInfo, varInfo});
}

VersionStrings VersionResource::readStrings(std::string_view resource) {
    VersionStrings strings;
    Block top;
    if (!readBlock(resource, 0, resource.size(), top) || top.key != L"VS_VERSION_INFO") return strings;
    // A child that cannot be read ends the walk; only the first StringFileInfo child is read.
    for (std::size_t at = top.children; at < top.end;) {
        Block child;
        if (!readBlock(resource, at, top.end, child)) break;
        if (child.key == L"StringFileInfo") {
            Block table;
            if (!readBlock(resource, child.children, child.end, table)) break;
            for (std::size_t s = table.children; s < table.end;) {
                Block entry;
                if (!readBlock(resource, s, table.end, entry)) break;
                std::wstring text;
                if (entry.value < entry.end) {
                    text = wideFromUtf16(resource.substr(entry.value, entry.end - entry.value));
                    // The value reaches to the block's end, padding included, so the text is cut
                    // at its first zero.
                    text = text.substr(0, text.find(L'\0'));
                }
                strings.emplace_back(entry.key, text);
                s = align4(entry.end);
            }
            break;
        }
        at = align4(child.end);
    }
    return strings;
}

// Takes the first string whose key matches exactly.
std::wstring VersionResource::find(const VersionStrings& strings, const std::wstring& key) {
    for (const auto& [name, text] : strings)
        if (name == key) return text;
    return std::wstring();
}

}  // namespace tovik::pack
