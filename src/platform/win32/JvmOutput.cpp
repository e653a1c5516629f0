// The JVM's output through its "vfprintf" hook on Windows: the stream it hands
// over is a FILE of the JVM's own C run-time (msvcr*.dll, ucrtbase.dll), which
// the launcher's run-time cannot write to, and the launcher does not ask for
// the hook here (kJvmOutputPassesThrough is false). The text is not made
// either: the programs stay without the C library's formatting engine.
#include "platform/JvmOutput.h"

namespace tovik::platform {

std::string formatJvmOutput(const char*, va_list) { return std::string(); }

void writeJvmOutput(void*, const std::string&) {}

}  // namespace tovik::platform
