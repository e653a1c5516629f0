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
ServiceManager::~ServiceManager() = default;
ServiceHost::~ServiceHost() = default;

MemoryInfo& memoryInfo() { return slot<MemoryInfo>().get(); }
void setMemoryInfo(MemoryInfo* replacement) { slot<MemoryInfo>().replacement = replacement; }
Registry& registry() { return slot<Registry>().get(); }
void setRegistry(Registry* replacement) { slot<Registry>().replacement = replacement; }
ErrorSink& errorSink() { return slot<ErrorSink>().get(); }
void setErrorSink(ErrorSink* replacement) { slot<ErrorSink>().replacement = replacement; }
ServiceManager& serviceManager() { return slot<ServiceManager>().get(); }
void setServiceManager(ServiceManager* replacement) { slot<ServiceManager>().replacement = replacement; }
ServiceHost& serviceHost() { return slot<ServiceHost>().get(); }
void setServiceHost(ServiceHost* replacement) { slot<ServiceHost>().replacement = replacement; }

// The same on every system: the process's own end.
void ServiceHost::endProcess(int code) { platform::endProcess(code); }

}  // namespace tovik::platform
