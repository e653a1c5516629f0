// Version text turned into an ordering key: four components, each padded on the
// left with zeros to three characters, so that a plain text comparison orders
// versions ("1.6.0_31" gives "001.006.000.031.").
#pragma once

#include <string>

namespace tovik {

// Limits of the key's working buffers: text beyond 99 characters, and the part
// of a component beyond 48 characters, is cut off before the key is made.
inline constexpr std::size_t kMaxVersionTextLength = 99;
inline constexpr std::size_t kMaxVersionComponentLength = 48;

std::wstring getComparableVersion(const std::wstring& version);

}  // namespace tovik
