// A ".vmoptions" file: JVM options that an administrator or a user adds
// without touching the program, one a line. Read by the ".lap" file's reader
// (its encodings, its 64 MB limit, regular files only, '^' continuing a line,
// blank lines and '#' comments skipped, surrounding blanks trimmed), each
// line's ${...} references resolved as in the ".lap" file.
#pragma once

#include <string>
#include <vector>

namespace tovik {

class Properties;

// The options of the file at `path`, in file order, appended to `options`;
// false when there is no file there (which is no error). Throws a
// LauncherError that names the file when it cannot be read (a folder, a
// pipe, a device, no permission), is larger than 64 MB, or has a line that is
// no JVM option (does not begin with '-'; the message names its number).
bool readVmOptionsFile(const std::wstring& path, const Properties& properties, std::vector<std::wstring>& options);

// The options of a file's bytes, as readVmOptionsFile reads them; `path`
// names the file in messages.
std::vector<std::wstring> vmOptionsFromBytes(const std::wstring& path, const std::string& bytes,
                                             const Properties& properties);

}  // namespace tovik
