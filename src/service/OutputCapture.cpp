/*
 * Carries the process's standard output and error into two rolling logs. start builds both streams
 * completely, with the pipe made and the log opened, before it redirects anything. Only then does
 * it start one reader thread per stream and publish both under m_lock, so writeError and finish
 * see either no capture or a whole one. Each reader copies until a read returns 0, then closes its
 * log and sets done. finish points the output away first and waits on done, not on the thread.
 */
#include "service/OutputCapture.h"

#include <utility>
#include <vector>

#include "service/LogFiles.h"

namespace tovik {

// One pipe, its log and the thread that carries one to the other.
struct OutputCapture::Stream {
    static constexpr std::size_t kBufferBytes = 64 * 1024;

    std::unique_ptr<platform::OutputPipe> pipe;
    std::unique_ptr<RollingLog> log;
    std::unique_ptr<platform::Thread> reader;
    platform::Event done;

    // A read of 0 bytes is taken as the end of the pipe; only then is the log closed and the end
    // signalled.
    void carry() {
        std::vector<char> buffer(kBufferBytes);
        for (;;) {
            const std::size_t count = pipe->read(buffer.data(), buffer.size());
            if (count == 0) break;
            log->write(buffer.data(), count);
        }
        log->close();
        done.set();
    }
};

OutputCapture::OutputCapture() = default;

OutputCapture::~OutputCapture() {
    finish();
    // A reader still waiting for a program that holds its pipe ends with the
    // process; its thread is not waited for.
    for (std::unique_ptr<Stream>* stream : {&m_output, &m_error})
        if (*stream && (*stream)->reader && !(*stream)->done.wait(0)) (void)stream->release();
}

unsigned long OutputCapture::start(platform::ServiceHost& host, const std::wstring& outputLog,
                                   const std::wstring& errorLog, std::uint64_t maxBytes, unsigned keep,
                                   Notice notice) {
    auto output = std::make_unique<Stream>();
    auto error = std::make_unique<Stream>();
    unsigned long code = 0;
    const std::pair<Stream*, const std::wstring*> streams[] = {{output.get(), &outputLog}, {error.get(), &errorLog}};
    for (const auto& [stream, path] : streams) {
        stream->pipe = platform::OutputPipe::create(code);
        // No thread has started yet, so the local streams can be destroyed on this return.
        if (!stream->pipe) return code;
        stream->log = std::make_unique<RollingLog>(*path, maxBytes, keep, LogFiles::system(), notice);
        // A log that cannot be opened now is tried again at each write.
        stream->log->open();
    }
    if ((code = host.redirectOutput(*output->pipe, *error->pipe)) != 0) return code;
    for (const auto& [stream, path] : streams) {
        Stream* carried = stream;
        carried->reader = platform::Thread::start([carried] { carried->carry(); });
        // A thread that failed to start would never set done. Setting it here lets finish pass
        // this stream, with no reader to join.
        if (!carried->reader) carried->done.set();
    }
    platform::MutexLock hold(m_lock);
    m_host = &host;
    m_output = std::move(output);
    m_error = std::move(error);
    m_running = true;
    return 0;
}

bool OutputCapture::writeError(const std::string& line) {
    platform::MutexLock hold(m_lock);
    return m_running && m_error->pipe->write(line.data(), line.size());
}

void OutputCapture::finish() {
    {
        platform::MutexLock hold(m_lock);
        if (!m_running) return;
        m_running = false;
        m_host->releaseOutput(*m_output->pipe, *m_error->pipe);
    }
    for (Stream* stream : {m_output.get(), m_error.get()}) {
        // Only a stream whose done was set within kDrainMs is joined; one still reading is left
        // for the destructor to release.
        if (stream->done.wait(kDrainMs)) {
            std::unique_ptr<platform::Thread> reader = std::move(stream->reader);
            if (reader) reader->join();
        }
    }
}

}  // namespace tovik
