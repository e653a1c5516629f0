// Readers for configuration text: trimming, booleans, numbers, letter case.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tovik {

// Removes leading and trailing blanks, tabs and line feeds, in place.
std::wstring& trim(std::wstring& text);
// Removes the trailing ones only.
std::wstring& trimRight(std::wstring& text);
// The same, as views of the text.
std::wstring_view trimmed(std::wstring_view text);
std::wstring_view trimmedRight(std::wstring_view text);
// True when the trimmed text begins with T, t, Y or y.
bool toBool(const std::wstring& text);
// The number at the start of the text (white space skipped, optional sign,
// digits, fraction, exponent), read with "." as decimal point; -1 when there is none.
double toDouble(const std::wstring& text);
// A signed decimal integer at the start of the text; 0 without digits, clamped to
// the 32-bit range.
std::int32_t toInt32(const std::wstring& text);
// A to Z become a to z; every other character stays.
std::wstring toLowerAscii(std::wstring text);
std::wstring toUpperAscii(std::wstring text);
// Bytes alike when A to Z are taken as a to z (names in jars and manifests).
bool equalIgnoringAsciiCase(std::string_view a, std::string_view b);
bool startsWith(std::wstring_view text, std::wstring_view prefix);
bool startsWith(std::string_view bytes, std::string_view prefix);
bool endsWith(std::wstring_view text, std::wstring_view suffix);
// True when the text begins with one of the prefixes.
bool startsWithAny(std::wstring_view text, std::initializer_list<std::wstring_view> prefixes);
// A size as the JVM's options write it ("<digits>" and an optional k, m, g or
// t in either case: 512m, 4194304k) in bytes; false on anything else or when
// it does not fit 64 bits.
bool parseJvmSize(std::wstring_view text, std::uint64_t& bytes);

}  // namespace tovik
