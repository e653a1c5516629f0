// The ".lap" file beside the test program itself, which a run of the start-up
// reads, removed at the end (test::CurrentDirectory restores the folder that
// the start-up changes).
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "config/Properties.h"
#include "config/PropertiesFile.h"
#include "platform/Process.h"
#include "TestSupport.h"

namespace tovik::test {

// The ".lap" file beside the test program itself, removed at the end.
class ProgramsOwnLapFile {
public:
    ProgramsOwnLapFile() {
        Properties p;
        p.setFullPathAndNameOfExe(platform::executablePath());
        m_path = PropertiesFile(p).getConfigurationFileName();
        remove();
    }
    ~ProgramsOwnLapFile() { remove(); }
    const std::wstring& path() const { return m_path; }
    void write(const std::string& bytes) const {
        std::ofstream out(std::filesystem::path(m_path), std::ios::binary | std::ios::trunc);
        out << bytes;
    }

private:
    void remove() const {
        std::error_code ignored;
        std::filesystem::remove(std::filesystem::path(m_path), ignored);
    }
    std::wstring m_path;
};

}  // namespace tovik::test
