#include "TestSupport.h"

#include <atomic>
#include <filesystem>
#include <fstream>

#ifdef _WIN32
#include <windows.h>
#else
#include <cstdlib>
#include "platform/posix/Utf8.h"
#endif

#include "base/TextReaders.h"
#include "platform/Files.h"
#include "platform/Process.h"

namespace tovik::test {
namespace fs = std::filesystem;

std::wstring native(std::wstring path) {
    for (wchar_t& c : path)
        if (c == L'/') c = platform::kDirSeparator;
    return path;
}

namespace {

// Removes a tree, also one deeper than MAX_PATH: on Windows through the
// extended-length form of the path. Process ids repeat under Wine, so a tree
// left behind would meet a later test of the same name.
#ifdef _WIN32
void removeExtendedTree(const std::wstring& path) {
    {
        platform::DirectorySearch search(path + L"\\");
        platform::DirectoryEntry entry;
        while (search.next(entry)) {
            const std::wstring child = path + L"\\" + entry.name;
            if (entry.isDirectory) removeExtendedTree(child);
            else DeleteFileW(child.c_str());
        }
    }
    RemoveDirectoryW(path.c_str());
}
#endif

void removeTree(const std::wstring& path) {
#ifdef _WIN32
    if (path.size() > 2 && path[1] == L':') {
        removeExtendedTree(L"\\\\?\\" + path);
        return;
    }
#endif
    std::error_code ignored;
    fs::remove_all(fs::path(path), ignored);
}

}  // namespace

TempDir::TempDir() {
    static std::atomic<int> counter{0};
    fs::path base = fs::temp_directory_path() /
                    ("tovik-test-" + std::to_string(platform::processId()) + "-" + std::to_string(counter++));
    removeTree(base.wstring());
    fs::create_directories(base);
    m_path = base.wstring();
}

TempDir::~TempDir() { removeTree(m_path); }

std::wstring TempDir::file(const std::wstring& relative) const {
    return m_path + platform::kDirSeparator + native(relative);
}

void TempDir::write(const std::wstring& relative, const std::string& bytes) const {
    fs::path target(file(relative));
    fs::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary);
    out << bytes;
}

namespace {

void setEnvironment(const std::wstring& name, const std::wstring* value) {
#ifdef _WIN32
    SetEnvironmentVariableW(name.c_str(), value ? value->c_str() : nullptr);
#else
    const std::string narrowName = platform::posix::toUtf8(name);
    if (value) setenv(narrowName.c_str(), platform::posix::toUtf8(*value).c_str(), 1);
    else unsetenv(narrowName.c_str());
#endif
}

}  // namespace

ScopedEnvironment::ScopedEnvironment(const std::wstring& name, const std::wstring& value) : m_name(name) {
    m_wasSet = platform::getEnvironment(name, m_previous);
    setEnvironment(name, &value);
}

ScopedEnvironment::~ScopedEnvironment() { setEnvironment(m_name, m_wasSet ? &m_previous : nullptr); }

void TempDir::mkdir(const std::wstring& relative) const { fs::create_directories(fs::path(file(relative))); }

std::wstring storedJvmPath(const std::wstring& path) {
    return platform::kPathsIgnoreCase ? toLowerAscii(path) : path;
}

}  // namespace tovik::test
