// A log file that rolls by size: once it has reached the size, the first line
// break ends it, "X.log" becomes "X.1.log", the older files move up by one and
// the oldest beyond the number kept is deleted. A line that runs on for more
// than kOverrunBytes past the size is cut there, so that no file grows beyond
// size + kOverrunBytes. Every byte given is written, in order; a roll that
// fails (a file held open) is tried again at the next line break and the
// file written to meanwhile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "service/LogFiles.h"

namespace tovik {

class RollingLog {
public:
    static constexpr std::uint64_t kOverrunBytes = 64 * 1024;

    // A trouble worth a line in the error log: told once per kind until the
    // trouble has gone (a roll that works again, a write that works again).
    using Notice = std::function<void(const std::wstring& text)>;

    // `maxBytes` 0: the file never rolls. `keep`: the old files kept.
    RollingLog(std::wstring path, std::uint64_t maxBytes, unsigned keep, std::unique_ptr<LogFiles> files,
               Notice notice);
    RollingLog(const RollingLog&) = delete;
    RollingLog& operator=(const RollingLog&) = delete;

    // Opens the file, rolled first when it is already larger than the size.
    // False when it cannot be opened (told through the notice).
    bool open();
    // Appends the bytes, rolling where the size calls for it.
    void write(const char* bytes, std::size_t count);
    void close();

    // The name of old file `number` (1: the newest): "X.out.log" gives
    // "X.out.1.log"; a name without ".log" takes the number at its end.
    static std::wstring rolledName(const std::wstring& path, unsigned number);

private:
    // Writes bytes to the current file, all of them or counted as lost.
    void put(const char* bytes, std::size_t count);
    // Ends the current file and begins a new one; on failure the current one
    // stays open and is written on.
    void roll();
    bool shiftOldFiles();

    std::wstring m_path;
    std::uint64_t m_maxBytes;
    unsigned m_keep;
    std::unique_ptr<LogFiles> m_files;
    Notice m_notice;
    bool m_open = false;
    std::uint64_t m_size = 0;
    bool m_rollFailing = false;
    bool m_writeFailing = false;
};

}  // namespace tovik
