// A file kept open for appending, as a log file is while a service runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tovik::platform {

class AppendingFile {
public:
    AppendingFile();
    ~AppendingFile();
    AppendingFile(const AppendingFile&) = delete;
    AppendingFile& operator=(const AppendingFile&) = delete;

    // Opens the file for appending, created when missing, closing the one
    // opened before. Other programs may read, write, rename and delete it
    // meanwhile. `size`: its length now. False when it cannot be opened or is
    // no regular file.
    bool open(const std::wstring& path, std::uint64_t& size);
    // Appends every byte; false when not all were written (a full disk).
    bool write(const char* bytes, std::size_t count);
    void close();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace tovik::platform
