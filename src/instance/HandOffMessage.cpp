/*
 * Encodes a HandOff as a length-prefixed message and decodes it back, keeping lone UTF-16
 * surrogates intact through a three-byte UTF-8 form on both sides. Every number on the wire is
 * four bytes, little-endian. encodeHandOff writes the magic, the payload length and the payload;
 * readHandOffHeader checks the fixed eight-byte header; decodeHandOffPayload then parses exactly
 * the announced payload.
 */
#include "instance/HandOffMessage.h"

#include "platform/Utf8Codec.h"

namespace tovik {
namespace {

constexpr std::string_view kMagic = "TVK1";

// Little-endian: 0x01020304 becomes the bytes 04 03 02 01.
void appendNumber(std::string& bytes, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Reads back appendNumber's four bytes; the caller must make sure four bytes remain from `at`.
std::uint32_t numberAt(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

bool isSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Appends the UTF-8 text at `bytes` to `text`; a three-byte surrogate (which
// strict UTF-8 refuses) is taken, as the sender writes lone halves so.
bool appendDecoded(std::string_view bytes, std::wstring& text) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        char32_t c = 0;
        std::size_t length = platform::utf8Sequence(bytes, at, c);
        if (length == 0) {
            const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[at + i]); };
            if (at + 2 >= bytes.size() || byte(0) != 0xED || byte(1) < 0xA0 || byte(1) > 0xBF || (byte(2) & 0xC0) != 0x80)
                return false;
            // Bytes ED B2 80 give 0xD000 | (0x32 << 6) | 0x00 = U+DC80, the inverse of the
            // encoding in handOffUtf8.
            c = 0xD000 | ((byte(1) & 0x3Fu) << 6) | (byte(2) & 0x3Fu);
            length = 3;
        }
        platform::appendWide(text, c);
        at += length;
    }
    return true;
}

}  // namespace

std::string handOffUtf8(const std::wstring& text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // With a two-byte wchar_t the pair D83D DE00 becomes 0x10000 + (0x3D << 10) + 0x200 =
        // U+1F600; with a four-byte wchar_t each unit already is a code point.
        char32_t c = static_cast<char32_t>(text[i]);
        // A UTF-16 pair is one character; a lone half stays what it is.
        if (sizeof(wchar_t) == 2 && c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(text[++i]) - 0xDC00);
        // A lone half is written as three bytes: U+DC80 becomes ED B2 80, which appendDecoded
        // accepts where the strict decoder does not.
        if (isSurrogate(c)) {
            bytes += static_cast<char>(0xE0 | (c >> 12));
            bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            bytes += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c > 0x10FFFF) {
            // Only reachable with a four-byte wchar_t; such values become U+FFFD.
            platform::appendUtf8(bytes, 0xFFFD);
        } else {
            platform::appendUtf8(bytes, c);
        }
    }
    return bytes;
}

bool encodeHandOff(const HandOff& handOff, std::string& message) {
    std::string payload;
    // The count includes the working directory, which is always the first text.
    appendNumber(payload, static_cast<std::uint32_t>(handOff.arguments.size() + 1));
    const auto appendText = [&](const std::wstring& text) {
        const std::string bytes = handOffUtf8(text);
        // Checking before each append keeps every length below the limit, so the 32-bit casts
        // cannot truncate; the check after the loop covers the last text.
        if (bytes.size() > kMaxHandOffPayload || payload.size() > kMaxHandOffPayload) return false;
        appendNumber(payload, static_cast<std::uint32_t>(bytes.size()));
        payload += bytes;
        return true;
    };
    if (!appendText(handOff.workingDirectory)) return false;
    for (const std::wstring& argument : handOff.arguments)
        if (!appendText(argument)) return false;
    if (payload.size() > kMaxHandOffPayload) return false;
    // `message` is written only once the payload fits, so a false result leaves it untouched.
    message.assign(kMagic);
    appendNumber(message, static_cast<std::uint32_t>(payload.size()));
    message += payload;
    return true;
}

bool readHandOffHeader(std::string_view header, std::uint32_t& payloadBytes) {
    if (header.size() != kHandOffHeaderBytes || header.substr(0, kMagic.size()) != kMagic) return false;
    payloadBytes = numberAt(header, 4);
    // Four bytes is the smallest payload: the text count alone.
    return payloadBytes >= 4 && payloadBytes <= kMaxHandOffPayload;
}

bool decodeHandOffPayload(std::string_view payload, HandOff& handOff) {
    if (payload.size() < 4) return false;
    const std::uint32_t count = numberAt(payload, 0);
    // Each text takes four bytes at least: a count beyond that is a lie.
    if (count == 0 || count > (payload.size() - 4) / 4) return false;
    // Parsing into a local HandOff leaves the caller's untouched on every failure.
    HandOff read;
    read.arguments.reserve(count - 1);
    std::size_t at = 4;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (payload.size() - at < 4) return false;
        const std::uint32_t length = numberAt(payload, at);
        at += 4;
        if (length > payload.size() - at) return false;
        std::wstring text;
        if (!appendDecoded(payload.substr(at, length), text)) return false;
        at += length;
        if (i == 0) read.workingDirectory = std::move(text);
        else read.arguments.push_back(std::move(text));
    }
    // Bytes after the last text mean the lengths do not add up to the size, so the payload is
    // refused.
    if (at != payload.size()) return false;
    handOff = std::move(read);
    return true;
}

}  // namespace tovik
