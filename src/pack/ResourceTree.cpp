/*
 * Keeps resources in three nested maps ordered by ResourceId, so iterating them gives the order a
 * resource directory needs; lookups return null and never create entries.
 */
#include "pack/ResourceTree.h"

#include <utility>

namespace tovik::pack {

void ResourceTree::set(const ResourceId& type, const ResourceId& name, const ResourceId& language, ResourceData data) {
    // operator[] creates the type and name levels when they are missing.
    m_types[type][name][language] = std::move(data);
}

void ResourceTree::remove(const ResourceId& type) { m_types.erase(type); }

void ResourceTree::remove(const ResourceId& type, const ResourceId& name) {
    const auto found = m_types.find(type);
    if (found == m_types.end()) return;
    found->second.erase(name);
    // A type left with no names is dropped, so it does not go on to become an empty directory.
    if (found->second.empty()) m_types.erase(found);
}

const ResourceTree::Languages* ResourceTree::find(const ResourceId& type, const ResourceId& name) const {
    const auto t = m_types.find(type);
    if (t == m_types.end()) return nullptr;
    const auto n = t->second.find(name);
    return n == t->second.end() || n->second.empty() ? nullptr : &n->second;
}

const ResourceData* ResourceTree::first(const ResourceId& type, ResourceId* name, ResourceId* language) const {
    const auto t = m_types.find(type);
    if (t == m_types.end()) return nullptr;
    // Names come in map order, names before numbers; a name with no languages is skipped.
    for (const auto& [n, languages] : t->second) {
        if (languages.empty()) continue;
        if (name) *name = n;
        if (language) *language = languages.begin()->first;
        return &languages.begin()->second;
    }
    return nullptr;
}

ResourceId ResourceTree::firstLanguage(const ResourceId& type, const ResourceId& fallback) const {
    ResourceId language = fallback;
    first(type, nullptr, &language);
    return language;
}

}  // namespace tovik::pack
