/*
 * Formats and appends debug log lines. debugLineBytes() turns a wide text into UTF-8 bytes, with
 * platform line breaks and a closing break. writeDebugLine() appends those bytes to the file.
 * debugHeader() builds the first line, naming the launcher's version, the program's machine and
 * the configuration read.
 */
#include "launch/DebugLog.h"

#include "base/TextFormat.h"
#include "config/Properties.h"
#include "platform/Files.h"
#include "platform/Libraries.h"
#include "platform/Utf8Codec.h"

namespace tovik {
namespace {

bool isHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

std::string debugLineBytes(const std::wstring& text) {
    std::string bytes;
    // This reserves room for the text plus a two-byte line break; characters that need several
    // UTF-8 bytes grow the string further.
    bytes.reserve(text.size() + 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c == L'\n') {
            // A text-mode file: every line feed, also one inside a value, is
            // written as the platform's line break.
            bytes += platform::kLineBreak;
            continue;
        }
        char32_t character = static_cast<char32_t>(c);
        if (isHighSurrogate(c) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            // A pair combines into one code point: D83D followed by DE00 gives 0x10000 + (0x3D <<
            // 10) + 0x200 = 0x1F600.
            character = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (static_cast<char32_t>(text[i + 1]) - 0xDC00);
            ++i;
        } else if (isHighSurrogate(c) || isLowSurrogate(c) || character > 0x10FFFF) {
            character = 0xFFFD;
        }
        platform::appendUtf8(bytes, character);
    }
    bytes += platform::kLineBreak;
    return bytes;
}

void writeDebugLine(const std::wstring& file, const std::wstring& text) {
    platform::appendToFile(file, debugLineBytes(text));
}

std::wstring debugHeader(const Properties& properties) {
    const std::wstring& encoding = properties.getConfigurationFileEncoding();
    // A program that carries its jar may run without any configuration.
    if (properties.getConfigurationFile().empty())
        return format(L"Tovik {}, {} program, no configuration", {L"" TOVIK_VERSION, platform::ownMachine()});
    // The encoding is added in parentheses only when one is recorded. `L"" TOVIK_VERSION` joins
    // the two literals into a wide text.
    return format(encoding.empty() ? L"Tovik {}, {} program, configuration {}" : L"Tovik {}, {} program, configuration {} ({})",
                  {L"" TOVIK_VERSION, platform::ownMachine(), properties.getConfigurationFile(), encoding});
}

}  // namespace tovik
