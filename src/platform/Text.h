// Wide text and the narrow text of the Java runtime's C interface.
#pragma once

#include <string>

namespace tovik::platform {

// Wide text to the narrow text the Java runtime's C interface takes: the
// process's ANSI code page on Windows, UTF-8 elsewhere. False when it cannot be
// converted.
bool toNarrow(const std::wstring& text, std::string& narrow);
// Wide text from narrow text of the same kind. On Linux bytes that are not
// UTF-8 (a file name in Latin-1) are kept as U+DC80 to U+DCFF, which toNarrow
// and every file operation turn back into the same bytes.
std::wstring fromNarrow(const std::string& narrow);
// Wide text to UTF-16 code units.
std::u16string toUtf16(const std::wstring& text);

}  // namespace tovik::platform
