/*
 * Converts between UTF-8 bytes and wide text for the Java side: decoding copies runs of ASCII
 * directly and turns bad bytes into U+FFFD, and encoding writes JNI's modified UTF-8, with U+0000
 * as two bytes and a character above U+FFFF as two surrogate halves.
 */
#include "base/Utf8Text.h"

#include "platform/Utf8Codec.h"

namespace tovik {
namespace {

// One UTF-16 unit (or U+FFFD) of modified UTF-8: U+0000 as C0 80.
void appendUnit(std::string& out, char32_t c) {
    if (c == 0)
        out += "\xC0\x80";
    else
        platform::appendUtf8(out, c);
}

}  // namespace

std::wstring wideFromUtf8(std::string_view bytes) {
    std::wstring out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        // Runs of ASCII, the common case, appended whole.
        std::size_t run = i;
        while (run < bytes.size() && static_cast<unsigned char>(bytes[run]) < 0x80) ++run;
        if (run > i) {
            const std::size_t at = out.size();
            out.resize(at + (run - i));
            for (std::size_t k = i; k < run; ++k) out[at + (k - i)] = static_cast<wchar_t>(bytes[k]);
            i = run;
            continue;
        }
        char32_t c = 0;
        // A zero length means no valid sequence starts here; one byte is skipped and replaced, so
        // the loop always advances.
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
            // For U+1F600: 0x1F600 - 0x10000 is 0xF600, giving halves 0xD800 + 0x3D = 0xD83D and
            // 0xDC00 + 0x200 = 0xDE00.
            appendUnit(out, 0xD800 + ((c - 0x10000) >> 10));
            appendUnit(out, 0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            appendUnit(out, c > 0x10FFFF ? 0xFFFD : c);
        }
    }
    return out;
}

}  // namespace tovik
