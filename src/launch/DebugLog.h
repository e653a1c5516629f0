// The launcher's optional debug log: lines appended to a file named in the
// ".lap" file (tovik.debug.file) or, for a program started by a user, by the
// environment (TOVIK_DEBUG_FILE).
#pragma once

#include <string>

namespace tovik {

class Properties;

// Appends `text` and a line break to `file` (opened and closed for each line,
// shared with other programs), in UTF-8. A lone half of a UTF-16 pair is
// written as U+FFFD. A file that cannot be written, and a path that names no
// regular file (a pipe, a device), is skipped without a message.
void writeDebugLine(const std::wstring& file, const std::wstring& text);

// The bytes that writeDebugLine appends for `text`.
std::string debugLineBytes(const std::wstring& text);

// The first line of each launch's entries: the launcher's version, the
// program's machine and which configuration was read.
std::wstring debugHeader(const Properties& properties);

}  // namespace tovik
