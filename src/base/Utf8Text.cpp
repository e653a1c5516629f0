#include "base/Utf8Text.h"

#include "platform/Utf8Codec.h"

namespace tovik {
namespace {

void appendUnit(std::string& out, char32_t c) {
    if (c != 0 && c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {  // U+0000 too, as C0 80
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::wstring wideFromUtf8(std::string_view bytes) {
    std::wstring out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        char32_t c = 0;
        const std::size_t length = platform::utf8Sequence(bytes, i, c);
        platform::appendWide(out, length ? c : 0xFFFD);
        i += length ? length : 1;
    }
    return out;
}

std::string toModifiedUtf8(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t wc : text) {
        const auto c = static_cast<char32_t>(wc);
        if (c >= 0x10000 && c <= 0x10FFFF) {  // UTF-32 wide text: the two halves
            appendUnit(out, 0xD800 + ((c - 0x10000) >> 10));
            appendUnit(out, 0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            appendUnit(out, c > 0x10FFFF ? 0xFFFD : c);
        }
    }
    return out;
}

}  // namespace tovik
