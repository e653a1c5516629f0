// UTF-8 text of the Java world: jar manifests, and the "modified UTF-8" that
// JNI takes for class and method names.
#pragma once

#include <string>
#include <string_view>

namespace tovik {

// UTF-8 bytes as wide text; a byte that does not belong to a valid sequence
// becomes U+FFFD.
std::wstring wideFromUtf8(std::string_view bytes);

// Wide text as JNI's modified UTF-8: U+0000 as two bytes, a character beyond
// U+FFFF as its two UTF-16 halves of three bytes each.
std::string toModifiedUtf8(std::wstring_view text);

}  // namespace tovik
