// UTF-8 at the edges of the Linux build, where wchar_t holds UTF-32. File
// names, arguments and environment values are bytes that need not be UTF-8:
// every byte sequence survives the way from bytes to text and back.
#pragma once

#include <string>

namespace tovik::platform::posix {

// A byte that is not part of well-formed UTF-8 becomes the lone surrogate
// U+DC80 to U+DCFF (U+DC00 + the byte), and turns back into that byte. Any
// other surrogate, and a value beyond U+10FFFF, is written as U+FFFD.
std::string toUtf8(const std::wstring& text);
std::wstring fromUtf8(const std::string& bytes);

}  // namespace tovik::platform::posix
