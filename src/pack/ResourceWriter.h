// Lays out a ResourceTree as a resource section: the directories (root,
// then every type's, then every name's), the data entries, the names, then
// each resource's bytes at an 8-byte boundary. The entries of each directory
// are in the order the system's lookup expects (ResourceId's order).
#pragma once

#include <cstdint>
#include <string>

#include "pack/ResourceTree.h"

namespace tovik::pack {

class ResourceWriter {
public:
    // The section's bytes for a section that begins at `rva` (the data
    // entries hold the resources' RVAs). Throws a LauncherError when the
    // resources come to more than a section can hold.
    static std::string write(const ResourceTree& tree, std::uint32_t rva);
};

}  // namespace tovik::pack
