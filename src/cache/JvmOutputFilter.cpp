/*
 * Filters the JVM's output per stream, leaving out lines that begin with one of the given starts.
 * pass cuts each piece at newlines and keeps three things per stream: whether it is at a line
 * start, whether a dropped line is still running, and a held line beginning that could still
 * match. flush and flushAll hand held text back at the end.
 */
#include "cache/JvmOutputFilter.h"

#include <utility>

namespace tovik {
namespace {

// Streams beyond this many are not followed, and their output passes unfiltered.
constexpr std::size_t kMaxStreams = 8;

bool beginsWith(const std::string& text, const std::string& start) { return text.compare(0, start.size(), start) == 0; }

}  // namespace

std::vector<std::string> aotStatusLineStarts() {
    return {" AOTConfiguration recorded: ",  "AOTConfiguration recorded: ",
            "Temporary AOTConfiguration recorded: ", "Launching child process ",
            "Reading AOTConfiguration ",     "AOTCache creation is complete: ",
            "Removed temporary AOT configuration file ", "AOTCache creation failed: "};
}

JvmOutputFilter::JvmOutputFilter(std::vector<std::string> droppedLineStarts)
    : m_droppedLineStarts(std::move(droppedLineStarts)) {}

JvmOutputFilter::Stream* JvmOutputFilter::streamOf(const void* identity) {
    for (Stream& stream : m_streams)
        if (stream.identity == identity) return &stream;
    if (m_streams.size() >= kMaxStreams) return nullptr;
    Stream stream;
    stream.identity = identity;
    m_streams.push_back(std::move(stream));
    return &m_streams.back();
}

bool JvmOutputFilter::dropped(const std::string& lineStart) const {
    for (const std::string& start : m_droppedLineStarts)
        if (beginsWith(lineStart, start)) return true;
    return false;
}

bool JvmOutputFilter::mayBecomeDropped(const std::string& lineStart) const {
    for (const std::string& start : m_droppedLineStarts)
        if (lineStart.size() < start.size() && beginsWith(start, lineStart)) return true;
    return false;
}

std::string JvmOutputFilter::pass(const void* identity, const std::string& text) {
    Stream* stream = streamOf(identity);
    // More streams than followed: theirs passes as it comes.
    if (!stream) return text;
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t newline = text.find('\n', at);
        const std::size_t end = newline == std::string::npos ? text.size() : newline + 1;
        const bool endsLine = newline != std::string::npos;
        if (stream->dropping) {
            // The rest of a line left out.
        } else if (stream->atLineStart || !stream->held.empty()) {
            std::string lineStart = std::move(stream->held);
            stream->held.clear();
            lineStart.append(text, at, end - at);
            if (dropped(lineStart)) {
                // A dropped line that has not ended drops its later pieces up to the newline; for
                // example "AOTCache " is held, "creation failed: x\n" joins it, the whole line
                // matches and nothing passes.
                stream->dropping = !endsLine;
            } else if (!endsLine && mayBecomeDropped(lineStart)) {
                stream->held = std::move(lineStart);
            } else {
                out += lineStart;
            }
        } else {
            out.append(text, at, end - at);
        }
        if (endsLine) stream->dropping = false;
        stream->atLineStart = endsLine;
        at = end;
    }
    return out;
}

std::string JvmOutputFilter::flush(const void* identity) {
    // Asking for an unseen stream registers it while under the limit, and returns nothing.
    Stream* stream = streamOf(identity);
    if (!stream) return std::string();
    std::string held = std::move(stream->held);
    stream->held.clear();
    return held;
}

std::vector<std::pair<const void*, std::string>> JvmOutputFilter::flushAll() {
    std::vector<std::pair<const void*, std::string>> held;
    for (Stream& stream : m_streams) {
        if (stream.held.empty()) continue;
        held.emplace_back(stream.identity, std::move(stream.held));
        stream.held.clear();
    }
    return held;
}

}  // namespace tovik
