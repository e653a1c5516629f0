#include "jar/JarManifest.h"

#include <cstddef>
#include <string_view>

#include "base/TextReaders.h"

namespace tovik {
namespace {

// The JDK reads a manifest line into a buffer of 512 bytes, its line end
// included, from the manifest's bytes taken in blocks of 8192.
constexpr std::size_t kLineBuffer = 512;
constexpr std::size_t kReadBlock = 8192;
constexpr std::size_t kMaxNameLength = 70;

bool validName(const std::string& name) {
    if (name.empty() || name.size() > kMaxNameLength) return false;
    for (char c : name) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                             c == '-';
        if (!allowed) return false;
    }
    return true;
}

std::string decimal(std::size_t value) {
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + value % 10));
        value /= 10;
    } while (value != 0);
    return digits;
}

// The manifest's lines as the JDK's reader splits them.
class LineReader {
public:
    enum class Result { Line, End, TooLong };

    explicit LineReader(const std::string& bytes) : m_bytes(bytes) {}

    // The next line without its line end. A last line without a line end is no
    // line (End); a line that does not end within the buffer is TooLong.
    Result next(std::string& line) {
        const std::size_t size = m_bytes.size();
        if (m_pos >= size) return Result::End;
        const std::size_t window = size - m_pos < kLineBuffer ? size - m_pos : kLineBuffer;
        std::size_t length = 0;
        while (length < window && m_bytes[m_pos + length] != '\n' && m_bytes[m_pos + length] != '\r') ++length;
        if (length == window) {
            if (window == kLineBuffer) return Result::TooLong;
            m_pos = size;
            return Result::End;
        }
        std::size_t end = m_pos + length + 1;
        // A LF after a CR ends the same line; but when the CR took the buffer's
        // last byte, the LF is left for the next (empty) line unless the CR was
        // also the last byte of a read block.
        if (m_bytes[end - 1] == '\r' && end < size && m_bytes[end] == '\n' &&
            (length + 1 < kLineBuffer || end % kReadBlock == 0))
            ++end;
        line.assign(m_bytes, m_pos, length);
        m_pos = end;
        return Result::Line;
    }

    // The byte after the last line read, or -1 at the end.
    int peek() const { return m_pos < m_bytes.size() ? static_cast<unsigned char>(m_bytes[m_pos]) : -1; }

private:
    const std::string& m_bytes;
    std::size_t m_pos = 0;
};

std::string at(std::size_t lineNumber) { return " (line " + decimal(lineNumber) + ")"; }

// Reads one section's attributes up to an empty line or the end, as
// java.util.jar.Attributes does; `put` receives each name and value.
template <class Put>
bool readAttributes(LineReader& in, std::size_t& lineNumber, std::string& whyNot, Put&& put) {
    std::string line, name, value, fullLine;
    bool haveName = false;
    for (;;) {
        const LineReader::Result result = in.next(line);
        if (result == LineReader::Result::End) return true;
        ++lineNumber;
        if (result == LineReader::Result::TooLong) {
            whyNot = "line too long" + at(lineNumber);
            return false;
        }
        if (line.empty()) return true;
        if (line[0] == ' ') {
            if (!haveName) {
                whyNot = "misplaced continuation line" + at(lineNumber);
                return false;
            }
            fullLine.append(line, 1, std::string::npos);
            if (in.peek() == ' ') continue;
            value.swap(fullLine);
            fullLine.clear();
        } else {
            const std::size_t colon = line.find(':');
            if (colon == std::string::npos || colon + 1 >= line.size() || line[colon + 1] != ' ') {
                whyNot = "invalid header field" + at(lineNumber);
                return false;
            }
            name.assign(line, 0, colon);
            haveName = true;
            if (in.peek() == ' ') {
                fullLine.assign(line, colon + 2, std::string::npos);
                continue;
            }
            value.assign(line, colon + 2, std::string::npos);
        }
        if (!validName(name)) {
            whyNot = "invalid header field name: " + name + at(lineNumber);
            return false;
        }
        put(name, value);
    }
}

// "Name: " in any letter case, as a section begins.
bool isSectionName(const std::string& line) {
    return equalIgnoringAsciiCase(std::string_view(line).substr(0, 6), "name: ");
}

}  // namespace

bool JarManifest::parse(const std::string& bytes, JarManifest& manifest, std::string& whyNot) {
    manifest.m_main.clear();
    whyNot.clear();
    LineReader in(bytes);
    std::size_t lineNumber = 0;
    auto& main = manifest.m_main;
    const bool mainRead = readAttributes(in, lineNumber, whyNot, [&main](const std::string& name, const std::string& value) {
        for (auto& attribute : main) {
            if (equalIgnoringAsciiCase(attribute.first, name)) {
                attribute.second = value;
                return;
            }
        }
        main.emplace_back(name, value);
    });
    if (!mainRead) {
        main.clear();
        return false;
    }

    // The other sections, as java.util.jar.Manifest reads them: empty lines
    // between them, each begun by "Name: " (which may continue), then its
    // attributes. Their errors make the manifest invalid too.
    std::string line;
    bool skipEmptyLines = true;
    bool nameContinues = false;
    for (;;) {
        const LineReader::Result result = in.next(line);
        if (result == LineReader::Result::End) break;
        ++lineNumber;
        if (result == LineReader::Result::TooLong) {
            whyNot = "manifest line too long" + at(lineNumber);
            main.clear();
            return false;
        }
        if (line.empty() && skipEmptyLines) continue;
        skipEmptyLines = false;
        if (!nameContinues) {
            if (!isSectionName(line)) {
                whyNot = "invalid manifest format" + at(lineNumber);
                main.clear();
                return false;
            }
        }
        nameContinues = in.peek() == ' ';
        if (nameContinues) continue;
        if (!readAttributes(in, lineNumber, whyNot, [](const std::string&, const std::string&) {})) {
            main.clear();
            return false;
        }
        skipEmptyLines = true;
    }
    return true;
}

const std::string* JarManifest::mainAttribute(const std::string& name) const {
    for (const auto& attribute : m_main)
        if (equalIgnoringAsciiCase(attribute.first, name)) return &attribute.second;
    return nullptr;
}

std::string trimAttributeValue(const std::string& value) {
    std::size_t begin = 0, end = value.size();
    while (begin < end && static_cast<unsigned char>(value[begin]) <= 0x20) ++begin;
    while (end > begin && static_cast<unsigned char>(value[end - 1]) <= 0x20) --end;
    return value.substr(begin, end - begin);
}

std::vector<std::string> splitAttributeItems(const std::string& value) {
    std::vector<std::string> items;
    std::size_t start = 0;
    for (;;) {
        const std::size_t space = value.find(' ', start);
        std::string item = trimAttributeValue(value.substr(start, space == std::string::npos ? space : space - start));
        if (!item.empty()) items.push_back(std::move(item));
        if (space == std::string::npos) return items;
        start = space + 1;
    }
}

}  // namespace tovik
