// A service's standard output and error, caught in two pipes and written by
// threads of their own to the two rolling log files. The pipes' buffers are
// the only ones: a program that writes faster than the disk takes it waits.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/OutputPipe.h"
#include "platform/Services.h"
#include "platform/Threads.h"
#include "service/RollingLog.h"

namespace tovik {

class OutputCapture {
public:
    // How long the end waits for programs that inherited the pipes.
    static constexpr unsigned kDrainMs = 5000;

    // A trouble of the logs themselves, for the error log: written straight
    // to the file, never through the pipes.
    using Notice = RollingLog::Notice;

    OutputCapture();
    ~OutputCapture();
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;

    // Opens the log files (rolling one that has outgrown the size), makes the
    // pipes and points the process's standard output and error at them: 0 or
    // the system's error code.
    unsigned long start(platform::ServiceHost& host, const std::wstring& outputLog, const std::wstring& errorLog,
                        std::uint64_t maxBytes, unsigned keep, Notice notice);
    // Writes a line of the launcher's own to the error log, in order with what
    // the program wrote: false when the capture is not running.
    bool writeError(const std::string& line);
    // Points standard output and error away from the pipes and waits until
    // what was written to them is in the files (up to kDrainMs when programs
    // that inherited them still run). Once; later calls return at once.
    void finish();

private:
    struct Stream;

    platform::ServiceHost* m_host = nullptr;
    platform::Mutex m_lock;  // m_running and the writes of writeError
    bool m_running = false;
    std::unique_ptr<Stream> m_output;
    std::unique_ptr<Stream> m_error;
};

}  // namespace tovik
