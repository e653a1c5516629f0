/*
 * Decodes one well-formed UTF-8 sequence at a time and encodes one character into wide text or
 * UTF-8 bytes. A decoder reads a whole string by calling utf8Sequence at each position and moving
 * on by the returned length; on 0 the caller decides what the byte becomes.
 */
#include "platform/Utf8Codec.h"

namespace tovik::platform {

// `at` must be below bytes.size(), since bytes[at] is read before any length check.
std::size_t utf8Sequence(std::string_view bytes, std::size_t at, char32_t& c) {
    const auto b = static_cast<unsigned char>(bytes[at]);
    if (b < 0x80) {
        c = b;
        return 1;
    }
    // The lead byte's top bits give the length: 0xE2 >> 4 is 14, so 3 bytes; a continuation byte
    // or 0xF8 and above gives 0.
    const std::size_t length = (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (length == 0 || bytes.size() - at < length) return 0;
    c = b & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(bytes[at + k]);
        if ((next & 0xC0) != 0x80) return 0;
        // E2 82 AC builds 0x2, then 0x82, then 0x20AC.
        c = (c << 6) | (next & 0x3F);
    }
    // Decoded, an overlong form, a surrogate or a value beyond Unicode would
    // not give the same bytes back.
    static const char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
    // kMinimum is indexed by length: C0 80 decodes to 0, below 0x80, so it is refused.
    if (c < kMinimum[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    return length;
}

void appendWide(std::wstring& text, char32_t c) {
    if constexpr (sizeof(wchar_t) == 2) {
        if (c >= 0x10000) {
            // U+1F600 becomes 0xF600, giving the units 0xD83D and 0xDE00.
            c -= 0x10000;
            text += static_cast<wchar_t>(0xD800 + (c >> 10));
            text += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
            return;
        }
    }
    text += static_cast<wchar_t>(c);
}

void appendUtf8(std::string& bytes, char32_t c) {
    if (c < 0x80) {
        bytes += static_cast<char>(c);
    } else if (c < 0x800) {
        bytes += static_cast<char>(0xC0 | (c >> 6));
        bytes += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        bytes += static_cast<char>(0xE0 | (c >> 12));
        bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        bytes += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        bytes += static_cast<char>(0xF0 | (c >> 18));
        bytes += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        bytes += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace tovik::platform
