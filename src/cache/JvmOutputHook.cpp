#include "cache/JvmOutputHook.h"

#include <string>

#include "base/Guard.h"
#include "cache/JvmOutputFilter.h"
#include "platform/JvmOutput.h"
#include "platform/Threads.h"

namespace tovik {
namespace {

// The JVM's output as its "vfprintf" hook passes it, one for the process and
// shared by the JVM's threads: the filter (which follows the streams) and the
// lock that orders the pieces. Made with new and never deleted: the JVM's
// threads may still print while static objects are destroyed at exit.
struct JvmOutput {
    platform::Mutex lock;
    JvmOutputFilter filter{aotStatusLineStarts()};
};

JvmOutput& jvmOutput() {
    static JvmOutput* const output = new JvmOutput();
    return *output;
}

}  // namespace

void flushJvmOutput() {
    JvmOutput& output = jvmOutput();
    platform::MutexLock held(output.lock);
    for (const auto& [stream, text] : output.filter.flushAll())
        platform::writeJvmOutput(const_cast<void*>(stream), text);
}

jni::jint TOVIK_JNICALL jvmOutputHook(void* stream, const char* format, va_list args) {
    return guarded(nullptr, Messages::NotShown, [&] {
        const std::string text = platform::formatJvmOutput(format, args);
        JvmOutput& output = jvmOutput();
        platform::MutexLock held(output.lock);
        platform::writeJvmOutput(stream, output.filter.pass(stream, text));
        return static_cast<jni::jint>(text.size());
    });
}

}  // namespace tovik
