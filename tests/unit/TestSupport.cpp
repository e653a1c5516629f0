#include "TestSupport.h"

#include <atomic>
#include <filesystem>
#include <fstream>

namespace tovik::test {
namespace fs = std::filesystem;

std::wstring native(std::wstring path) {
    for (wchar_t& c : path)
        if (c == L'/') c = platform::kDirSeparator;
    return path;
}

TempDir::TempDir() {
    static std::atomic<int> counter{0};
    fs::path base = fs::temp_directory_path() /
                    ("tovik-test-" + std::to_string(platform::processId()) + "-" + std::to_string(counter++));
    fs::remove_all(base);
    fs::create_directories(base);
    m_path = base.wstring();
}

TempDir::~TempDir() {
    std::error_code ignored;
    fs::remove_all(fs::path(m_path), ignored);
}

std::wstring TempDir::file(const std::wstring& relative) const {
    return m_path + platform::kDirSeparator + native(relative);
}

void TempDir::write(const std::wstring& relative, const std::string& bytes) const {
    fs::path target(file(relative));
    fs::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary);
    out << bytes;
}

void TempDir::mkdir(const std::wstring& relative) const { fs::create_directories(fs::path(file(relative))); }

}  // namespace tovik::test
