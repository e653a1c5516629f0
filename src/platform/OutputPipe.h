// A pipe that a service's standard output or error is pointed at, so that
// the launcher reads what the process and the programs that inherit the
// handles write, and writes it on to a log file.
#pragma once

#include <cstddef>
#include <memory>

namespace tovik::platform {

class OutputPipe {
public:
    struct Impl;

    // A new pipe whose write end programs started later may inherit; null,
    // with the system's error code in `error`, when none is made. Its buffer
    // is the system's: a writer that outruns the reader waits.
    static std::unique_ptr<OutputPipe> create(unsigned long& error);
    ~OutputPipe();
    OutputPipe(const OutputPipe&) = delete;
    OutputPipe& operator=(const OutputPipe&) = delete;

    // Waits for bytes: how many were put in `buffer`; 0 once every write end
    // (the launcher's and those inherited) is closed.
    std::size_t read(char* buffer, std::size_t size);
    // Writes through the pipe's own write end (false once it is closed).
    bool write(const char* bytes, std::size_t count);
    // Closes the pipe's own write end; the reader sees the end once the
    // copies others hold are closed too.
    void closeWriteEnd();

    Impl& impl() { return *m_impl; }

private:
    explicit OutputPipe(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

}  // namespace tovik::platform
