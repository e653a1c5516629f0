// What tovik-pack makes of INPUT for the options: the program read and
// checked, its resources changed (icon, version, manifest, embedded
// configuration), and the program written anew in memory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "config/EmbeddedJar.h"
#include "pack/PackOptions.h"
#include "pack/PeRewriter.h"
#include "pack/ResourceTree.h"

namespace tovik::pack {

class Packer {
public:
    // The largest file the tool reads (a program, an icon).
    static constexpr std::uint64_t kMaxFileBytes = 64ull << 20;
    // The largest program: one of kMaxFileBytes and the largest jar it carries.
    static constexpr std::uint64_t kMaxProgramBytes = kMaxFileBytes + EmbeddedJar::kMaxLength + 1;
    // How the version resource's Comments string names the launcher.
    static constexpr const wchar_t* kCommentPrefix = L"Tovik Java launcher ";

    // The packed program; `timeDateStamp` replaces the input's when given.
    static RewrittenProgram pack(const PackOptions& options, std::optional<std::uint32_t> timeDateStamp);

    // The steps, each on the resources alone.
    static void setVersion(ResourceTree& tree, const PackOptions& options);
    static void editManifest(ResourceTree& tree, const PackOptions& options, const std::wstring& programName);
    static void embedConfiguration(ResourceTree& tree, const std::wstring& lapFile);
    // The record of the jar the program carries, in place of any before.
    static void recordJar(ResourceTree& tree, const EmbeddedJar& jar);
    // The launcher's own name and version for the Comments string: kept from
    // an earlier pack, else from the launcher's version resource, else this
    // tool's version.
    static std::wstring launcherComment(const ResourceTree& tree);

    // SOURCE_DATE_EPOCH as a time stamp, when set; refused when it is not a
    // number of seconds that fits.
    static std::optional<std::uint32_t> sourceDateEpoch();
    // The whole file, of at most `limit` bytes; `what` names it in refusals.
    static std::string readFile(const std::wstring& path, const std::wstring& what,
                                std::uint64_t limit = kMaxFileBytes);
};

}  // namespace tovik::pack
