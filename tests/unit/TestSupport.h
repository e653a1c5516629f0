// Doubles and helpers shared by the unit tests.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <atomic>
#include <cstdio>
#include <cstddef>
#include <cstdlib>
#include <exception>
#include <functional>
#include <map>
#include <thread>
#include <string>
#include <vector>

#include "base/ErrorReporter.h"
#include "base/LauncherError.h"
#include "platform/ErrorSink.h"
#include "platform/Memory.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "platform/Threads.h"
#include "ProcessExit.h"

namespace tovik::test {

// Records the warning that would be shown and throws ProcessExit instead of
// ending the test program. Sinks nest: the one made last records, and the
// outermost one restores the start-up error settings when it goes.
class RecordingErrorSink : public platform::ErrorSink {
public:
    RecordingErrorSink() : m_previous(&platform::errorSink()) { platform::setErrorSink(this); }
    ~RecordingErrorSink() override {
        const bool outermost = dynamic_cast<RecordingErrorSink*>(m_previous) == nullptr;
        platform::setErrorSink(outermost ? nullptr : m_previous);
        if (outermost) resetGlobalErrorSettings();
    }
    void show(const std::wstring& caption, const std::wstring& text, const std::wstring& link) override {
        captions.push_back(caption);
        texts.push_back(text);
        links.push_back(link);
    }
    [[noreturn]] void end() override { throw ProcessExit{1}; }
    std::vector<std::wstring> captions;
    std::vector<std::wstring> texts;
    std::vector<std::wstring> links;

private:
    platform::ErrorSink* m_previous;
};

// Runs `body`, which must end in a reported failure, and returns the text shown.
template <class Body>
std::wstring reportedText(Body&& body) {
    RecordingErrorSink sink;
    try {
        body();
    } catch (const ProcessExit&) {
        return sink.texts.empty() ? L"<no text>" : sink.texts.back();
    }
    ADD_FAILURE() << "no failure was reported";
    return L"<not reported>";
}

// The first line of a warning's text (a failed JVM choice explains itself on
// the lines after it).
inline std::wstring firstLine(const std::wstring& text) { return text.substr(0, text.find(L'\n')); }

// The message of the launcher's failure that `body` throws; "<no failure>"
// when it throws none.
inline std::wstring failureOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const LauncherError& error) {
        return error.message();
    }
    return L"<no failure>";
}

// ASCII text as narrow text (each character cut to a byte), as the test JVM
// records what it was handed.
inline std::string narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) out += static_cast<char>(c);
    return out;
}

class FakeMemory : public platform::MemoryInfo {
public:
    FakeMemory(std::uint64_t totalBytes, std::uint64_t availableBytes, std::uint64_t freeRegionKb = 0) {
        memory.totalPhysicalBytes = totalBytes;
        memory.availablePhysicalBytes = availableBytes;
        freeKb = freeRegionKb;
        platform::setMemoryInfo(this);
    }
    ~FakeMemory() override { platform::setMemoryInfo(nullptr); }
    platform::MemoryStatus status() override { return memory; }
    std::uint64_t largestFreeRegionKb() override { return freeKb; }
    platform::MemoryStatus memory;
    std::uint64_t freeKb;
};

// A registry held in memory: subkeys in insertion order, string values.
class FakeRegistry : public platform::Registry {
public:
    FakeRegistry() { platform::setRegistry(this); }
    ~FakeRegistry() override { platform::setRegistry(nullptr); }
    void addSubkey(const std::wstring& path, const std::wstring& name) { subkeys[path].push_back(name); }
    void setString(const std::wstring& path, const std::wstring& name, const std::wstring& value) {
        values[path + L"|" + name] = value;
    }
    std::vector<std::wstring> subkeyNames(const std::wstring& path) override {
        auto found = subkeys.find(path);
        return found == subkeys.end() ? std::vector<std::wstring>() : found->second;
    }
    bool readString(const std::wstring& path, const std::wstring& name, std::wstring& value) override {
        auto found = values.find(path + L"|" + name);
        if (found == values.end() || found->second.size() > 259) return false;
        value = found->second.substr(0, found->second.find(L'\0'));
        return true;
    }
    void setNumber(const std::wstring& path, const std::wstring& name, std::uint32_t value) {
        numbers[path + L"|" + name] = value;
    }
    bool readNumber(const std::wstring& path, const std::wstring& name, std::uint32_t& value) override {
        auto found = numbers.find(path + L"|" + name);
        if (found == numbers.end()) return false;
        value = found->second;
        return true;
    }
    std::map<std::wstring, std::vector<std::wstring>> subkeys;
    std::map<std::wstring, std::wstring> values;
    std::map<std::wstring, std::uint32_t> numbers;
};

// The current directory of the test program, restored at the end.
class CurrentDirectory {
public:
    CurrentDirectory() : m_saved(platform::currentDirectory()) {}
    ~CurrentDirectory() { platform::changeDirectory(m_saved); }
    CurrentDirectory(const CurrentDirectory&) = delete;
    CurrentDirectory& operator=(const CurrentDirectory&) = delete;

private:
    std::wstring m_saved;
};

// A fresh folder under the system's temporary folder, removed afterwards.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::wstring& path() const { return m_path; }
    // path + separator + relative (relative may use '/' for folders)
    std::wstring file(const std::wstring& relative) const;
    void write(const std::wstring& relative, const std::string& bytes) const;
    void mkdir(const std::wstring& relative) const;

private:
    std::wstring m_path;
};

// A configured JVM path as the launch record keeps it: lower-cased where file
// names ignore case.
std::wstring storedJvmPath(const std::wstring& path);

// The text with '/' turned into the platform's directory separator.
std::wstring native(std::wstring path);

// Sets an environment variable of the test process for the life of the object
// and restores the earlier state afterwards.
class ScopedEnvironment {
public:
    ScopedEnvironment(const std::wstring& name, const std::wstring& value);
    // Removes the variable for the life of the object.
    ScopedEnvironment(const std::wstring& name, std::nullptr_t);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::wstring m_name;
    std::wstring m_previous;
    bool m_wasSet;
};

// Ends the test program with a message when it is still alive after `seconds`:
// a test of something that once hung must not wait for the test runner's
// timeout when the hang comes back.
class HangGuard {
public:
    HangGuard(const char* what, int seconds) : m_what(what) {
        // Polls rather than waits on a condition: the Windows builds' run-time
        // (win32 thread model) has no std::condition_variable.
        m_thread = platform::Thread::start([this, seconds] {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
            while (!m_finished.load()) {
                if (std::chrono::steady_clock::now() > deadline) {
                    std::fprintf(stderr, "HANG: %s did not finish in %d seconds\n", m_what, seconds);
                    std::fflush(stderr);
                    std::_Exit(3);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    }
    ~HangGuard() {
        m_finished.store(true);
        if (m_thread) m_thread->join();
    }
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;

private:
    const char* m_what;
    std::atomic<bool> m_finished{false};
    std::unique_ptr<platform::Thread> m_thread;
};

}  // namespace tovik::test
