// The replaceable services: the system's own unless a test installs another.
#include "platform/platform.h"

namespace tovik::platform {
namespace {

template <class Service>
struct Slot {
    Service system;
    Service* replacement = nullptr;
    Service& get() { return replacement ? *replacement : system; }
};

template <class Service>
Slot<Service>& slot() {
    static Slot<Service> instance;
    return instance;
}

}  // namespace

MemoryInfo::~MemoryInfo() = default;
Registry::~Registry() = default;
ErrorSink::~ErrorSink() = default;

MemoryInfo& memoryInfo() { return slot<MemoryInfo>().get(); }
void setMemoryInfo(MemoryInfo* replacement) { slot<MemoryInfo>().replacement = replacement; }
Registry& registry() { return slot<Registry>().get(); }
void setRegistry(Registry* replacement) { slot<Registry>().replacement = replacement; }
ErrorSink& errorSink() { return slot<ErrorSink>().get(); }
void setErrorSink(ErrorSink* replacement) { slot<ErrorSink>().replacement = replacement; }

}  // namespace tovik::platform
