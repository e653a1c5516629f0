#include "config/FileEncoding.h"

namespace tovik {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

bool startsWith(std::string_view bytes, std::string_view prefix) {
    return bytes.size() >= prefix.size() && bytes.compare(0, prefix.size(), prefix) == 0;
}

const std::string_view kUtf8Bom("\xEF\xBB\xBF", 3);
const std::string_view kUtf16LEBom("\xFF\xFE", 2);
const std::string_view kUtf16BEBom("\xFE\xFF", 2);

// Appends one character in the conventions of wide text.
void append(std::wstring& text, char32_t c) {
    if constexpr (sizeof(wchar_t) == 2) {
        if (c >= 0x10000) {
            c -= 0x10000;
            text += static_cast<wchar_t>(0xD800 + (c >> 10));
            text += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
            return;
        }
    }
    text += static_cast<wchar_t>(c);
}

// The length of the well-formed UTF-8 sequence at `i` and its character, or 0.
std::size_t utf8Sequence(std::string_view bytes, std::size_t i, char32_t& c) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
        c = b;
        return 1;
    }
    const std::size_t length = (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (length == 0 || bytes.size() - i < length) return 0;
    c = b & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(bytes[i + k]);
        if ((next & 0xC0) != 0x80) return 0;
        c = (c << 6) | (next & 0x3F);
    }
    static const char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kMinimum[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    return length;
}

std::wstring decodeLatin1(std::string_view bytes) {
    std::wstring text(bytes.size(), L'\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) text[i] = static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]));
    return text;
}

std::wstring decodeUtf8(std::string_view bytes) {
    std::wstring text;
    text.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        char32_t c = 0;
        const std::size_t length = utf8Sequence(bytes, i, c);
        if (length == 0) {  // not reached for well-formed bytes
            append(text, kReplacement);
            ++i;
            continue;
        }
        append(text, c);
        i += length;
    }
    return text;
}

std::wstring decodeUtf16(std::string_view bytes, bool littleEndian) {
    std::wstring text;
    text.reserve(bytes.size() / 2 + 1);
    auto unit = [&](std::size_t i) -> char32_t {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        return littleEndian ? static_cast<char32_t>(first | (second << 8)) : static_cast<char32_t>((first << 8) | second);
    };
    std::size_t i = 0;
    while (i + 1 < bytes.size()) {
        const char32_t c = unit(i);
        i += 2;
        if (isHighSurrogate(c) && i + 1 < bytes.size() && isLowSurrogate(unit(i))) {
            append(text, 0x10000 + ((c - 0xD800) << 10) + (unit(i) - 0xDC00));
            i += 2;
        } else if (isHighSurrogate(c) || isLowSurrogate(c)) {
            append(text, kReplacement);
        } else {
            append(text, c);
        }
    }
    if (i < bytes.size()) append(text, kReplacement);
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
        const std::size_t length = utf8Sequence(bytes, i, c);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

FileEncoding detectFileEncoding(std::string_view bytes) {
    if (startsWith(bytes, kUtf16LEBom)) return FileEncoding::Utf16LE;
    if (startsWith(bytes, kUtf16BEBom)) return FileEncoding::Utf16BE;
    if (startsWith(bytes, kUtf8Bom))
        return isWellFormedUtf8(bytes.substr(kUtf8Bom.size())) ? FileEncoding::Utf8WithBom : FileEncoding::Latin1;
    return isWellFormedUtf8(bytes) ? FileEncoding::Utf8 : FileEncoding::Latin1;
}

std::wstring decodeFileText(std::string_view bytes, FileEncoding encoding) {
    switch (encoding) {
        case FileEncoding::Latin1: return decodeLatin1(bytes);
        case FileEncoding::Utf8: return decodeUtf8(bytes);
        case FileEncoding::Utf8WithBom: return decodeUtf8(bytes.substr(kUtf8Bom.size()));
        case FileEncoding::Utf16LE: return decodeUtf16(bytes.substr(kUtf16LEBom.size()), true);
        case FileEncoding::Utf16BE: return decodeUtf16(bytes.substr(kUtf16BEBom.size()), false);
    }
    return std::wstring();
}

}  // namespace tovik
