// Reads a program's resource section into a ResourceTree. The section comes
// from anyone's build: every directory, name and data entry is checked
// against it, a directory may be reached only once (no loops, no shared
// parts), and the tree may not hold more resources, or more bytes, than a
// real program has.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "pack/PeImage.h"
#include "pack/ResourceTree.h"

namespace tovik::pack {

struct ResourceSectionContents {
    ResourceTree tree;
    // Where the resources lay, as (RVA, size): the directory and each
    // resource's data that is not empty.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
};

class ResourceReader {
public:
    // At most this many entries in all directories together.
    static constexpr std::size_t kMaxEntries = 65536;

    // The program's resources; an empty tree when it has none.
    static ResourceSectionContents read(const PeImage& image);
};

}  // namespace tovik::pack
