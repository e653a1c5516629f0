/*
 * Orders and compares resource ids so that maps keyed by them iterate in the order a resource
 * directory's entries need.
 */
#include "pack/ResourceId.h"

#include <algorithm>

#include "platform/Text.h"

namespace tovik::pack {
namespace {

char16_t upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

}  // namespace

ResourceId ResourceId::named(const std::wstring& name) { return ResourceId(platform::toUtf16(name)); }

bool ResourceId::operator<(const ResourceId& other) const {
    // Any name sorts before any number.
    if (m_isNumber != other.m_isNumber) return !m_isNumber;
    if (m_isNumber) return m_number < other.m_number;
    // Names compare by code unit with a to z folded to upper case, then the shorter first, then by
    // raw code units: "ABC" and "abc" fold equal, so the last step puts "ABC" (0x41) first.
    const std::size_t common = std::min(m_name.size(), other.m_name.size());
    for (std::size_t i = 0; i < common; ++i) {
        const char16_t a = upper(m_name[i]);
        const char16_t b = upper(other.m_name[i]);
        if (a != b) return a < b;
    }
    if (m_name.size() != other.m_name.size()) return m_name.size() < other.m_name.size();
    return m_name < other.m_name;
}

bool ResourceId::operator==(const ResourceId& other) const {
    return m_isNumber == other.m_isNumber && m_number == other.m_number && m_name == other.m_name;
}

}  // namespace tovik::pack
