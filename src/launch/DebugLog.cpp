#include "launch/DebugLog.h"

#include "platform/platform.h"

namespace tovik {
namespace {

bool isHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

std::string debugLineBytes(const std::wstring& text) {
    std::string bytes;
    bytes.reserve(text.size() + 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c == L'\n') {
            // A text-mode file: every line feed, also one inside a value, is
            // written as the platform's line break.
            bytes += platform::kLineBreak;
            continue;
        }
        if (static_cast<unsigned long>(c) <= 0xFF) {
            bytes += static_cast<char>(static_cast<unsigned char>(c));
            continue;
        }
        // One character outside the Basic Multilingual Plane is one '?', also
        // where wide text holds it as two UTF-16 units.
        if (isHighSurrogate(c) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) ++i;
        bytes += '?';
    }
    bytes += platform::kLineBreak;
    return bytes;
}

void writeDebugLine(const std::wstring& file, const std::wstring& text) {
    platform::appendToFile(file, debugLineBytes(text));
}

}  // namespace tovik
