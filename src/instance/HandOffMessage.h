// The hand-off on the wire. A later start sends "TVK1", the payload's length
// (32 bits, little-endian, at most kMaxHandOffPayload) and the payload: the
// number of texts, then each text's length in bytes and its bytes; the first
// text is the working directory, the others are the arguments. Texts are
// UTF-8, in which a lone UTF-16 surrogate (a Windows argument may hold one,
// and Linux keeps bytes that are not UTF-8 as U+DC80 to U+DCFF) is written as
// its three-byte form, so that every argument arrives as it was given. The
// owner answers kHandOffTaken when it took them, and closes without an answer
// otherwise.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "instance/HandOff.h"

namespace tovik {

inline constexpr std::size_t kHandOffHeaderBytes = 8;
// A megabyte: far above any command line (Windows allows 32,767 characters),
// and what a peer can make the owner hold at most.
inline constexpr std::uint32_t kMaxHandOffPayload = 1u << 20;
inline constexpr char kHandOffTaken = 0x06;

// Wide text as the hand-off's UTF-8.
std::string handOffUtf8(const std::wstring& text);
// The whole message; false when it would be over the limit.
bool encodeHandOff(const HandOff& handOff, std::string& message);
// The payload's length that a header announces; false when it is not a
// header of this protocol or announces more than the limit.
bool readHandOffHeader(std::string_view header, std::uint32_t& payloadBytes);
// The texts of a payload; false when it is not one (lengths that do not add
// up, bytes left over, text that is not UTF-8, no working directory).
bool decodeHandOffPayload(std::string_view payload, HandOff& handOff);

}  // namespace tovik
