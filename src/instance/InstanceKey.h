// The name under which the system knows an instance: the configured name's
// hash, so that any name (any length, any character) makes a valid pipe or
// socket name.
#pragma once

#include <string>

namespace tovik {

// Sixteen lowercase hexadecimal digits: the 64-bit FNV-1a hash of the name's
// UTF-8 bytes.
std::wstring instanceKey(const std::wstring& name);

}  // namespace tovik
