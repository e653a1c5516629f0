// Writes a program anew with a new resource section. The section is
// rewritten where it was when it is the last one (in memory and in the file)
// or when the new one fits in its place; otherwise it becomes a new last
// section and the old resources' bytes are zeroed. The data directory, the
// section table, SizeOfImage, SizeOfInitializedData, the time stamp and the
// checksum are updated; an Authenticode signature and anything else after
// the sections are left out; what is given to follow the image is put there.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pack/PeImage.h"
#include "pack/ResourceReader.h"
#include "pack/ResourceTree.h"

namespace tovik::pack {

struct RewrittenProgram {
    std::string bytes;
    bool signatureRemoved = false;
    bool resourcesInPlace = false;  // the resource section stayed where it was
    std::uint64_t appendedAt = 0;   // where the bytes put after the image begin
};

class PeRewriter {
public:
    // `old` is what ResourceReader read from `image`. `appended` (a carried
    // jar) follows the image, unchanged, and is part of the checksum; its
    // place depends only on the sizes of the resources, not on their bytes.
    static RewrittenProgram rewrite(const PeImage& image, const ResourceSectionContents& old,
                                    const ResourceTree& resources, std::uint32_t timeDateStamp,
                                    std::string_view appended = {});
};

}  // namespace tovik::pack
