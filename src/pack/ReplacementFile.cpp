/*
 * Writes a replacement beside the target, under a name built from the target, the process id and
 * an attempt number, and on commit renames it over the target. Until a commit succeeds,
 * destruction deletes the temporary, so a thrown error leaves the target as it was.
 */
#include "pack/ReplacementFile.h"

#include <utility>

#include "base/LauncherError.h"
#include "platform/DecimalText.h"
#include "platform/Files.h"
#include "platform/Process.h"

namespace tovik::pack {
namespace {

constexpr int kAttempts = 100;

}  // namespace

ReplacementFile::ReplacementFile(std::wstring target, std::wstring permissionsOf)
    : m_target(std::move(target)), m_permissionsOf(std::move(permissionsOf)) {
    const std::wstring stem = m_target + L".tovik-pack-" + platform::decimalText(platform::processId()) + L"-";
    // Up to 100 names are tried, from `<target>.tovik-pack-<pid>-0.tmp` onward; the first one that
    // createNewFile accepts is kept.
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const std::wstring candidate = stem + platform::decimalText(attempt) + L".tmp";
        if (platform::createNewFile(candidate)) {
            m_temporary = candidate;
            return;
        }
    }
    throw LauncherError(L"cannot create a temporary file beside " + m_target + L" (is its folder there and writable?)");
}

ReplacementFile::~ReplacementFile() {
    if (!m_committed) platform::removeFile(m_temporary);
}

void ReplacementFile::write(const std::string& bytes) {
    if (!platform::appendToFile(m_temporary, bytes))
        throw LauncherError(L"cannot write the temporary file " + m_temporary + L" (is the disk full?)");
}

void ReplacementFile::commit() {
    // The target's own permissions where there is one, else the source's.
    if (!platform::copyFilePermissions(m_target, m_temporary)) platform::copyFilePermissions(m_permissionsOf, m_temporary);
    // m_committed is set only after the rename succeeds, so after a failed rename the destructor
    // still removes the temporary.
    if (!platform::renameFile(m_temporary, m_target))
        throw LauncherError(L"cannot replace " + m_target + L" with the new program (is it in use, or a folder?)");
    m_committed = true;
}

}  // namespace tovik::pack
