// Owning wrappers for the Win32 handles the platform layer opens.
#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>

namespace tovik::platform::win32 {

struct RegistryKeyCloser {
    void operator()(HKEY key) const { RegCloseKey(key); }
};
using RegistryKey = std::unique_ptr<std::remove_pointer_t<HKEY>, RegistryKeyCloser>;

struct FindCloser {
    void operator()(HANDLE handle) const { FindClose(handle); }
};
using FindHandle = std::unique_ptr<void, FindCloser>;

struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using FileHandle = std::unique_ptr<void, HandleCloser>;

inline FileHandle ownFile(HANDLE handle) { return FileHandle(handle == INVALID_HANDLE_VALUE ? nullptr : handle); }
inline FindHandle ownFind(HANDLE handle) { return FindHandle(handle == INVALID_HANDLE_VALUE ? nullptr : handle); }

// The service control manager's handles, of the manager and of one service.
struct ServiceHandleCloser {
    void operator()(SC_HANDLE handle) const { CloseServiceHandle(handle); }
};
using ServiceHandle = std::unique_ptr<std::remove_pointer_t<SC_HANDLE>, ServiceHandleCloser>;

// A registered event source of the event log.
struct EventSourceCloser {
    void operator()(HANDLE handle) const { DeregisterEventSource(handle); }
};
using EventSource = std::unique_ptr<void, EventSourceCloser>;

// Memory that a system call allocated with LocalAlloc.
struct LocalMemoryFreer {
    void operator()(void* memory) const { LocalFree(memory); }
};
using LocalMemory = std::unique_ptr<void, LocalMemoryFreer>;

}  // namespace tovik::platform::win32
