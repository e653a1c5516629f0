// UTF-8 at the edges of the Linux build, where wchar_t holds UTF-32.
#pragma once

#include <string>

namespace tovik::platform::posix {

std::string toUtf8(const std::wstring& text);
// Malformed bytes become U+FFFD.
std::wstring fromUtf8(const std::string& bytes);

}  // namespace tovik::platform::posix
