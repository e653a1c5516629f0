// The output the JVM writes through its "vfprintf" hook.
#pragma once

#include <cstdarg>
#include <string>

namespace tovik::platform {

// The JVM's "vfprintf" hook hands over the output the JVM would write itself,
// as a format and its arguments, with the JVM's C stream. Whether that output
// can be written where the JVM would have written it: not on Windows, where the
// stream belongs to the JVM's own C run-time and not to the launcher's.
#ifdef _WIN32
inline constexpr bool kJvmOutputPassesThrough = false;
#else
inline constexpr bool kJvmOutputPassesThrough = true;
#endif
// The text of a format and its arguments, as the C run-time's printf makes it
// (empty where the output does not pass through).
std::string formatJvmOutput(const char* format, va_list args);
// Writes text to the file that the JVM's stream writes to, unbuffered as the
// JVM writes without the hook. Does nothing where the output cannot pass.
void writeJvmOutput(void* stream, const std::string& text);

}  // namespace tovik::platform
