// The replaceable services: the system's own unless a test installs another.
#include "platform/Desktop.h"
#include "platform/ErrorSink.h"
#include "platform/Memory.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "platform/Services.h"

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
Desktop::~Desktop() = default;
ServiceManager::~ServiceManager() = default;
ServiceHost::~ServiceHost() = default;

Desktop& desktop() { return slot<Desktop>().get(); }
void setDesktop(Desktop* replacement) { slot<Desktop>().replacement = replacement; }

std::vector<std::wstring> warningLines(const std::wstring& text, const std::wstring& link) {
    std::vector<std::wstring> lines;
    std::wstring line;
    for (wchar_t c : text + L"\n") {
        if (c == L'\r') continue;
        if (c != L'\n') {
            line += c;
            continue;
        }
        if (!line.empty()) lines.push_back(lines.empty() ? line : L"  " + line);
        line.clear();
    }
    if (!link.empty()) lines.push_back(L"  " + linkLine(link));
    return lines;
}

std::wstring linkQuestion(const std::wstring& text, const std::wstring& link) {
    return text + L"\n\nOpen the page to get Java, " + link + L"?";
}
std::wstring linkLine(const std::wstring& link) { return L"Java can be downloaded from " + link; }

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
