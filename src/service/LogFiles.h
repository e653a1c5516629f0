// What a rolling log does with its files: one file open for appending at a
// time, and the renames and deletions of a roll. Tests replace it to make a
// rename fail or the disk fill up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tovik {

class LogFiles {
public:
    virtual ~LogFiles();
    // Opens the file for appending, created when missing, shared with other
    // programs for reading, writing and deletion, and closes the one open
    // before. `size`: its length now. False when it cannot be opened.
    virtual bool open(const std::wstring& path, std::uint64_t& size) = 0;
    // Appends to the open file: false when not every byte was written.
    virtual bool write(const char* bytes, std::size_t count) = 0;
    virtual void close() = 0;
    virtual bool exists(const std::wstring& path) = 0;
    // Replaces an existing `to`.
    virtual bool rename(const std::wstring& from, const std::wstring& to) = 0;
    virtual bool remove(const std::wstring& path) = 0;

    // The files of the file system.
    static std::unique_ptr<LogFiles> system();
};

}  // namespace tovik
