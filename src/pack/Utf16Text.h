// UTF-16 little-endian bytes (resource strings, version strings) as wide text.
#pragma once

#include <string>
#include <string_view>

namespace tovik::pack {

// A surrogate without its partner and a last odd byte become U+FFFD.
std::wstring wideFromUtf16(std::string_view bytes);

}  // namespace tovik::pack
