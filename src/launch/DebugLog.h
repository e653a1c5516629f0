// The launcher's optional debug log: lines appended to a file named in the
// ".lap" file.
#pragma once

#include <string>

namespace tovik {

// Appends `text` and a line break to `file` (opened and closed for each line,
// shared with other programs). Characters up to U+00FF are written as the one
// byte of the same value; any other character is written as '?'. A file that
// cannot be written, and a path that names no regular file (a pipe, a
// device), is skipped without a message.
void writeDebugLine(const std::wstring& file, const std::wstring& text);

// The bytes that writeDebugLine appends for `text`.
std::string debugLineBytes(const std::wstring& text);

}  // namespace tovik
