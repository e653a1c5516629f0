// What identifies a resource's type, name or language: a number or a name.
#pragma once

#include <cstdint>
#include <string>

namespace tovik::pack {

class ResourceId {
public:
    ResourceId(std::uint16_t number) : m_isNumber(true), m_number(number) {}  // NOLINT: ids are numbers mostly
    ResourceId(std::u16string name) : m_isNumber(false), m_name(std::move(name)) {}  // NOLINT
    // A name from wide text (UTF-16 code units).
    static ResourceId named(const std::wstring& name);

    bool isNumber() const { return m_isNumber; }
    std::uint16_t number() const { return m_number; }
    const std::u16string& name() const { return m_name; }

    // The order of a resource directory's entries, which the system's lookup
    // searches by halving: names first, compared as the lookup compares them
    // (A to Z as a to z; names that differ only so then in code units), then
    // numbers in ascending order.
    bool operator<(const ResourceId& other) const;
    bool operator==(const ResourceId& other) const;
    bool operator!=(const ResourceId& other) const { return !(*this == other); }

private:
    bool m_isNumber;
    std::uint16_t m_number = 0;
    std::u16string m_name;
};

}  // namespace tovik::pack
