// A file written safely: the bytes go to a new temporary file beside the
// target (in the same folder, so that renaming is one step), which replaces
// the target only once complete. Until then the target is untouched, and a
// temporary that was not committed is removed when this goes.
#pragma once

#include <string>

namespace tovik::pack {

class ReplacementFile {
public:
    // Creates the temporary file; throws a LauncherError when the target's
    // folder cannot be written. The new file gets the permissions of
    // `permissionsOf` (the target itself when it exists, else the file it
    // is made from): an executable stays executable.
    ReplacementFile(std::wstring target, std::wstring permissionsOf);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    const std::wstring& temporaryPath() const { return m_temporary; }
    void write(const std::string& bytes);
    // Renames the temporary file over the target.
    void commit();

private:
    std::wstring m_target;
    std::wstring m_permissionsOf;
    std::wstring m_temporary;
    bool m_committed = false;
};

}  // namespace tovik::pack
