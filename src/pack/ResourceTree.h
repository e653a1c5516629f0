// The resources of a program as a tree of types, names and languages, each
// leaf the resource's bytes: what the resource section holds, without its
// layout.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "pack/ResourceId.h"

namespace tovik::pack {

// Resource types the tool handles.
inline constexpr std::uint16_t kTypeIcon = 3;
inline constexpr std::uint16_t kTypeRawData = 10;
inline constexpr std::uint16_t kTypeIconGroup = 14;
inline constexpr std::uint16_t kTypeVersion = 16;
inline constexpr std::uint16_t kTypeManifest = 24;
// The language of resources the tool adds where the program has none of the
// kind to take it from: English (United States), as the version resource's
// string table 040904B0 says.
inline constexpr std::uint16_t kLanguageEnglishUs = 0x409;
// In the resource section's directory entries, the high bit of the name field
// marks a name string, and that of the offset field a subdirectory.
inline constexpr std::uint32_t kEntryHighBit = 0x80000000u;

struct ResourceData {
    std::string bytes;
    std::uint32_t codePage = 0;
};

class ResourceTree {
public:
    using Languages = std::map<ResourceId, ResourceData>;
    using Names = std::map<ResourceId, Languages>;
    using Types = std::map<ResourceId, Names>;

    const Types& types() const { return m_types; }
    bool empty() const { return m_types.empty(); }

    // Adds or replaces one resource.
    void set(const ResourceId& type, const ResourceId& name, const ResourceId& language, ResourceData data);
    // Removes every resource of the type, or of the type and name.
    void remove(const ResourceId& type);
    void remove(const ResourceId& type, const ResourceId& name);

    // The languages of a resource, or null.
    const Languages* find(const ResourceId& type, const ResourceId& name) const;
    // The first resource of a type (by the directory's order) and its name and
    // language, or null.
    const ResourceData* first(const ResourceId& type, ResourceId* name = nullptr, ResourceId* language = nullptr) const;
    // The language of the first resource of `type`, or `fallback` when there
    // is none.
    ResourceId firstLanguage(const ResourceId& type, const ResourceId& fallback) const;

private:
    Types m_types;
};

}  // namespace tovik::pack
