/*
 * Turns icon images into resources: groupDirectory builds the group bytes and replace stores each
 * image as an icon numbered from 1 in list order, then the group that names them by those numbers,
 * so both loops must number the same way.
 */
#include "pack/IconResources.h"

#include "pack/LittleEndian.h"

namespace tovik::pack {

std::string IconResources::groupDirectory(const std::vector<IconImage>& images) {
    std::string group;
    appendU16(group, 0);  // reserved
    appendU16(group, 1);  // an icon
    appendU16(group, static_cast<std::uint16_t>(images.size()));
    std::uint16_t id = 1;
    for (const IconImage& image : images) {
        group += static_cast<char>(image.width);
        group += static_cast<char>(image.height);
        group += static_cast<char>(image.colourCount);
        // The entry's reserved byte.
        group += '\0';
        appendU16(group, image.planes);
        appendU16(group, image.bitCount);
        appendU32(group, static_cast<std::uint32_t>(image.bytes.size()));
        // Where a .ico entry holds a file offset, the group entry holds the icon resource number
        // instead.
        appendU16(group, id++);
    }
    return group;
}

void IconResources::replace(ResourceTree& tree, const std::vector<IconImage>& images) {
    // The language is read before the group is removed.
    const ResourceId language = tree.firstLanguage(kTypeIconGroup, kLanguageEnglishUs);
    tree.remove(kTypeIconGroup);
    tree.remove(kTypeIcon);
    std::uint16_t id = 1;
    for (const IconImage& image : images) tree.set(kTypeIcon, id++, language, {image.bytes, 0});
    tree.set(kTypeIconGroup, kApplicationIconGroup, language, {groupDirectory(images), 0});
}

}  // namespace tovik::pack
