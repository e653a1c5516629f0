// Text made from a pattern whose "{}" places are filled, in order, by the
// arguments: the launcher's messages and log lines are written whole, as one
// pattern each, instead of being added together piece by piece.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace tovik {

// The pattern with each "{}" replaced by the next argument; a "{}" without an
// argument left is kept as it is, and arguments without a place are left out.
std::wstring format(std::wstring_view pattern, std::initializer_list<std::wstring_view> arguments);

}  // namespace tovik
