/*
 * Gives process facts on Linux: the program's path from /proc/self/exe, the working directory,
 * environment values and the process id. Every path and value passes through the UTF-8 conversion
 * of Utf8.h.
 */
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/posix/Utf8.h"
#include "platform/Process.h"

namespace tovik::platform {

std::wstring executablePath() {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) return std::wstring();
        // readlink adds no NUL and truncates silently, so a result that fills the buffer may be
        // cut short; the buffer doubles, 256 to 512 and on, until a reply is shorter than it.
        if (static_cast<std::size_t>(length) < buffer.size()) return posix::fromUtf8(std::string(buffer.data(), length));
        buffer.resize(buffer.size() * 2);
    }
}

std::wstring currentDirectory() {
    std::vector<char> buffer(256);
    for (;;) {
        if (getcwd(buffer.data(), buffer.size())) return posix::fromUtf8(buffer.data());
        // Only ERANGE asks for a larger buffer; any other failure gives empty text.
        if (errno != ERANGE) return std::wstring();
        buffer.resize(buffer.size() * 2);
    }
}

bool changeDirectory(const std::wstring& dir) { return chdir(posix::toUtf8(dir).c_str()) == 0; }

bool getEnvironment(const std::wstring& name, std::wstring& value) {
    const char* found = std::getenv(posix::toUtf8(name).c_str());
    if (!found) return false;
    value = posix::fromUtf8(found);
    return true;
}

unsigned long processId() { return static_cast<unsigned long>(getpid()); }

// The Linux build receives its arguments already split; a tail given as one
// text is split at blanks and tabs, with double quotes grouping.
std::vector<std::wstring> splitCommandLine(const std::wstring& tail) {
    std::vector<std::wstring> tokens;
    std::wstring current;
    bool inToken = false;
    bool quoted = false;
    for (wchar_t c : tail) {
        // A quote only toggles grouping and is itself dropped, but it still marks a token, so ""
        // gives an empty argument and a"b c"d gives "ab cd".
        if (c == L'"') {
            quoted = !quoted;
            inToken = true;
        } else if ((c == L' ' || c == L'\t') && !quoted) {
            if (inToken) tokens.push_back(current);
            current.clear();
            inToken = false;
        } else {
            current += c;
            inToken = true;
        }
    }
    if (inToken) tokens.push_back(current);
    return tokens;
}

}  // namespace tovik::platform
