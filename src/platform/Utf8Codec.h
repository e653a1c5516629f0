// UTF-8 and the wide text of this system, character by character: the one
// codec that file names, manifests and configuration files share. Wide text
// is UTF-16 where wchar_t has 16 bits (Windows) and UTF-32 elsewhere.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tovik::platform {

// The length of the well-formed UTF-8 sequence at `at` and its character in
// `c`; 0 for a byte that begins none (a stray or cut sequence, an overlong
// form, an encoded surrogate, a value beyond U+10FFFF).
std::size_t utf8Sequence(std::string_view bytes, std::size_t at, char32_t& c);

// Appends the character to wide text (as two UTF-16 units beyond U+FFFF where
// wchar_t has 16 bits).
void appendWide(std::wstring& text, char32_t c);

// Appends the character's UTF-8 bytes (one to four).
void appendUtf8(std::string& bytes, char32_t c);

}  // namespace tovik::platform
