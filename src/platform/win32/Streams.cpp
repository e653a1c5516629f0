// What the console programs and services need of the process beyond a
// launch: threads that wait for each other, lines on the standard streams,
// the process's end, folders, the local time and the system's error texts.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "platform/Console.h"
#include "platform/DecimalText.h"
#include "platform/ErrorSink.h"
#include "platform/Process.h"
#include "platform/SystemErrors.h"
#include "platform/Threads.h"
#include "platform/win32/Handles.h"
#include "platform/win32/SystemText.h"

namespace tovik::platform {

struct Mutex::Impl {
    CRITICAL_SECTION section;
};

Mutex::Mutex() : m_impl(std::make_unique<Impl>()) { InitializeCriticalSection(&m_impl->section); }
Mutex::~Mutex() { DeleteCriticalSection(&m_impl->section); }
void Mutex::lock() { EnterCriticalSection(&m_impl->section); }
void Mutex::unlock() { LeaveCriticalSection(&m_impl->section); }

struct Event::Impl {
    win32::FileHandle handle;
};

Event::Event() : m_impl(std::make_unique<Impl>()) {
    // Manual reset: once set, every waiter sees it.
    m_impl->handle.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
}

Event::~Event() = default;

void Event::set() {
    if (m_impl->handle) SetEvent(m_impl->handle.get());
}

bool Event::wait(unsigned milliseconds) {
    if (!m_impl->handle) {
        Sleep(milliseconds);
        return false;
    }
    return WaitForSingleObject(m_impl->handle.get(), milliseconds) == WAIT_OBJECT_0;
}

bool writeLine(StandardStream stream, const std::wstring& text) {
    const HANDLE handle = GetStdHandle(stream == StandardStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if (!handle || handle == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode)) {
        const std::wstring line = text + L"\r\n";
        return WriteConsoleW(handle, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) != 0;
    }
    // Redirected: the ANSI code page, as the Java program's own output.
    std::string line;
    win32::inCodePage(CP_ACP, text, line);
    line += "\r\n";
    return WriteFile(handle, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) != 0;
}

void StandardErrorSink::show(const std::wstring&, const std::wstring& text, const std::wstring& link) {
    for (const std::wstring& line : warningLines(text, link)) writeLine(StandardStream::Error, line);
}

void endProcess(int code) {
    std::fflush(nullptr);
    ExitProcess(static_cast<UINT>(code));
}

std::wstring localTimeText() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    // Without the C library's formatted printing, which a static program
    // would carry whole.
    auto digits = [](unsigned value, std::size_t width) {
        std::wstring text = decimalText(value);
        return std::wstring(text.size() < width ? width - text.size() : 0, L'0') + text;
    };
    return digits(now.wYear, 4) + L"-" + digits(now.wMonth, 2) + L"-" + digits(now.wDay, 2) + L" " +
           digits(now.wHour, 2) + L":" + digits(now.wMinute, 2) + L":" + digits(now.wSecond, 2);
}

std::wstring systemErrorText(unsigned long code) {
    std::wstring text = win32::systemMessageText(code);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' || text.back() == L'.'))
        text.pop_back();
    return text;
}

}  // namespace tovik::platform
