/*
 * Chooses and applies the encoding of a configuration file's bytes. detectFileEncoding checks the
 * byte-order marks first, then whether the bytes are well-formed UTF-8. decodeFileText turns the
 * bytes into wide text after skipping the mark, and fileEncodingName gives the name the debug log
 * shows.
 */
#include "config/FileEncoding.h"

#include "base/TextReaders.h"
#include "base/Utf8Text.h"
#include "platform/Utf8Codec.h"

namespace tovik {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

const std::string_view kUtf8Bom("\xEF\xBB\xBF", 3);
const std::string_view kUtf16LEBom("\xFF\xFE", 2);
const std::string_view kUtf16BEBom("\xFE\xFF", 2);

std::wstring decodeLatin1(std::string_view bytes) {
    std::wstring text(bytes.size(), L'\0');
    // Each byte becomes the code point of the same value; for example, 0xE9 becomes U+00E9.
    for (std::size_t i = 0; i < bytes.size(); ++i) text[i] = static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]));
    return text;
}

std::wstring decodeUtf16(std::string_view bytes, bool littleEndian) {
    std::wstring text;
    text.reserve(bytes.size() / 2 + 1);
    auto unit = [&](std::size_t i) -> char32_t {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        // In little-endian the bytes 41 00 give 0x0041; in big-endian they give 0x4100.
        return littleEndian ? static_cast<char32_t>(first | (second << 8)) : static_cast<char32_t>((first << 8) | second);
    };
    std::size_t i = 0;
    // Runs while a whole two-byte unit remains.
    while (i + 1 < bytes.size()) {
        const char32_t c = unit(i);
        i += 2;
        if (isHighSurrogate(c) && i + 1 < bytes.size() && isLowSurrogate(unit(i))) {
            // For example, D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600;
            // appendWide writes it in the width of wchar_t.
            platform::appendWide(text, 0x10000 + ((c - 0xD800) << 10) + (unit(i) - 0xDC00));
            i += 2;
        } else if (isHighSurrogate(c) || isLowSurrogate(c)) {
            platform::appendWide(text, kReplacement);
        } else {
            platform::appendWide(text, c);
        }
    }
    // A final odd byte becomes one U+FFFD.
    if (i < bytes.size()) platform::appendWide(text, kReplacement);
    return text;
}

}  // namespace

const wchar_t* fileEncodingName(FileEncoding encoding) {
    switch (encoding) {
        case FileEncoding::Latin1: return L"ISO-8859-1";
        case FileEncoding::Utf8: return L"UTF-8";
        case FileEncoding::Utf8WithBom: return L"UTF-8 with byte-order mark";
        case FileEncoding::Utf16LE: return L"UTF-16LE";
        case FileEncoding::Utf16BE: return L"UTF-16BE";
    }
    // Reached only for a value that is none of the enumerators.
    return L"";
}

bool isWellFormedUtf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        // Runs of ASCII, the common case, one byte at a time without decoding.
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        char32_t c = 0;
        const std::size_t length = platform::utf8Sequence(bytes, i, c);
        // A length of 0 marks a sequence that is not well-formed, and one such sequence makes the
        // whole input fail.
        if (length == 0) return false;
        i += length;
    }
    return true;
}

FileEncoding detectFileEncoding(std::string_view bytes) {
    // UTF-16 marks are checked before the UTF-8 mark. When the bytes after a UTF-8 mark are not
    // well-formed, the whole input, mark included, is read as Latin-1.
    if (startsWith(bytes, kUtf16LEBom)) return FileEncoding::Utf16LE;
    if (startsWith(bytes, kUtf16BEBom)) return FileEncoding::Utf16BE;
    if (startsWith(bytes, kUtf8Bom))
        return isWellFormedUtf8(bytes.substr(kUtf8Bom.size())) ? FileEncoding::Utf8WithBom : FileEncoding::Latin1;
    return isWellFormedUtf8(bytes) ? FileEncoding::Utf8 : FileEncoding::Latin1;
}

std::wstring decodeFileText(std::string_view bytes, FileEncoding encoding) {
    switch (encoding) {
        case FileEncoding::Latin1: return decodeLatin1(bytes);
        case FileEncoding::Utf8: return wideFromUtf8(bytes);
        case FileEncoding::Utf8WithBom: return wideFromUtf8(bytes.substr(kUtf8Bom.size()));
        case FileEncoding::Utf16LE: return decodeUtf16(bytes.substr(kUtf16LEBom.size()), true);
        case FileEncoding::Utf16BE: return decodeUtf16(bytes.substr(kUtf16BEBom.size()), false);
    }
    return std::wstring();
}

}  // namespace tovik
