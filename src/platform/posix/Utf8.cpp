#include "platform/posix/Utf8.h"

namespace tovik::platform::posix {
namespace {

// Where an undecodable byte b (0x80 to 0xFF) is kept: the lone low surrogate
// U+DC00 + b, as Python's "surrogateescape" and Java's file names keep it.
constexpr char32_t kEscapeBase = 0xDC00;

bool isEscapedByte(char32_t c) { return c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF; }

}  // namespace

std::string toUtf8(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t wc : text) {
        auto c = static_cast<char32_t>(wc);
        if (isEscapedByte(c)) {
            out += static_cast<char>(c - kEscapeBase);
            continue;
        }
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::wstring fromUtf8(const std::string& bytes) {
    std::wstring out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        const int length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        char32_t c = 0;
        bool valid = length != 0 && i + length <= bytes.size();
        if (valid) {
            c = length == 1 ? b : b & (0x7F >> length);
            for (int k = 1; k < length; ++k) {
                const auto next = static_cast<unsigned char>(bytes[i + k]);
                if ((next & 0xC0) != 0x80) {
                    valid = false;
                    break;
                }
                c = (c << 6) | (next & 0x3F);
            }
            // Overlong forms, encoded surrogates and values beyond Unicode are
            // no UTF-8: decoded, they would not give the same bytes back.
            static const char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
            valid = valid && c >= kMinimum[length] && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
        }
        if (!valid) {
            // One byte at a time: the bytes after it may begin a character.
            out += static_cast<wchar_t>(kEscapeBase + b);
            ++i;
            continue;
        }
        out += static_cast<wchar_t>(c);
        i += length;
    }
    return out;
}

}  // namespace tovik::platform::posix
