// Leaves out whole lines of the JVM's own output that begin with given texts,
// and passes everything else on unchanged and in order. The JVM hands its
// output over in pieces (a log line comes as its decorations, a blank and its
// message, each on its own), so the filter holds back the beginning of a line
// only while it could still become a line to leave out.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tovik {

class JvmOutputFilter {
public:
    explicit JvmOutputFilter(std::vector<std::string> droppedLineStarts);

    // Takes one piece written to `stream` and returns what passes now.
    // Streams are told apart by their identity; a few of them are followed.
    std::string pass(const void* stream, const std::string& text);
    // What is held back for `stream` (a line begun but not ended), passed at
    // the end of the output.
    std::string flush(const void* stream);
    // The same for every stream followed that holds text back, in the order
    // the streams were first seen.
    std::vector<std::pair<const void*, std::string>> flushAll();

private:
    struct Stream {
        const void* identity = nullptr;
        bool atLineStart = true;
        bool dropping = false;
        std::string held;
    };
    Stream* streamOf(const void* identity);
    bool dropped(const std::string& lineStart) const;
    bool mayBecomeDropped(const std::string& lineStart) const;

    std::vector<std::string> m_droppedLineStarts;
    std::vector<Stream> m_streams;
};

// The lines that the JVM's ahead-of-time cache prints as plain output, which
// -Xlog cannot silence (JDK 25: " AOTConfiguration recorded: <file>" at the end
// of a recording run, and the lines of a run that makes the cache).
std::vector<std::string> aotStatusLineStarts();

}  // namespace tovik
