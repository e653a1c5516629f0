// The application's icon as resources: each image an RT_ICON resource
// numbered from 1, and icon group 101 (the one Explorer shows) listing them.
// Every icon and icon group the program had is removed first, so that
// nothing of the old icon stays.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pack/IconFile.h"
#include "pack/ResourceTree.h"

namespace tovik::pack {

inline constexpr std::uint16_t kApplicationIconGroup = 101;

class IconResources {
public:
    // The RT_GROUP_ICON resource for images numbered 1 to N: a header and
    // one 14-byte entry per image with its 16-bit resource number.
    static std::string groupDirectory(const std::vector<IconImage>& images);
    // Replaces the program's icons with `images`, in the language of its
    // icon group (English (United States) when it had none).
    static void replace(ResourceTree& tree, const std::vector<IconImage>& images);
};

}  // namespace tovik::pack
