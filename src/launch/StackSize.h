// The stack that the thread running the JVM and main gets: the size an -Xss
// option asks for, as `java` reads it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tovik {

// The size in bytes that the last "-Xss<size>" option of the list asks for
// (a number with an optional k, m or g, in either case); 0 when none asks or
// the last one cannot be read, so that the JVM's default applies.
std::size_t requestedStackSize(const std::vector<std::wstring>& options);

}  // namespace tovik
