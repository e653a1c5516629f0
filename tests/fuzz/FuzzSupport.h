// What the fuzz targets share: a warning sink that neither shows anything nor
// ends the process, and fixed physical memory.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "base/ErrorReporter.h"
#include "base/LauncherError.h"
#include "platform/ErrorSink.h"
#include "platform/Memory.h"
#include "platform/posix/Utf8.h"
#include "ProcessExit.h"

namespace tovik::fuzz {

// A reported failure throws ProcessExit instead of ending the fuzzer.
class ThrowingErrorSink : public platform::ErrorSink {
public:
    ThrowingErrorSink() { platform::setErrorSink(this); }
    ~ThrowingErrorSink() override { platform::setErrorSink(nullptr); }
    void show(const std::wstring&, const std::wstring& text, const std::wstring&) override { lastText = text; }
    [[noreturn]] void end() override { throw ProcessExit{1}; }
    std::wstring lastText;
};

// 16 GiB of which 6 GiB are available: the heap keys read these, not the machine.
class FixedMemory : public platform::MemoryInfo {
public:
    FixedMemory() { platform::setMemoryInfo(this); }
    ~FixedMemory() override { platform::setMemoryInfo(nullptr); }
    platform::MemoryStatus status() override { return {16ull << 30, 6ull << 30}; }
    std::uint64_t largestFreeRegionKb() override { return 1ull << 30; }
};

// Bytes as the reader sees them: each byte is the character of the same code.
inline std::wstring latin1(const std::uint8_t* data, std::size_t size) {
    std::wstring text;
    text.reserve(size);
    for (std::size_t i = 0; i < size; ++i) text += static_cast<wchar_t>(data[i]);
    return text;
}

// A failure that no input may cause: print it and stop the fuzzer with a crash.
[[noreturn]] inline void finding(const char* what, const std::wstring& detail) {
    std::fprintf(stderr, "FINDING: %s: %s\n", what, platform::posix::toUtf8(detail).c_str());
    std::abort();
}

}  // namespace tovik::fuzz
