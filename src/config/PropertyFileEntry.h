// One logical line of the ".lap" file.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace tovik {

class PropertyFileEntry {
public:
    PropertyFileEntry(std::int32_t lineNumber, std::wstring text) : m_lineNumber(lineNumber), m_text(std::move(text)) {}
    virtual ~PropertyFileEntry() = default;
    PropertyFileEntry(const PropertyFileEntry&) = default;
    PropertyFileEntry(PropertyFileEntry&&) noexcept = default;
    PropertyFileEntry& operator=(const PropertyFileEntry&) = default;
    PropertyFileEntry& operator=(PropertyFileEntry&&) noexcept = default;

    std::int32_t m_lineNumber;  // number of the entry's first physical line, from 1
    std::wstring m_text;        // trimmed, continuations joined, variables substituted once applied
    std::wstring m_value;       // the value of a "tovik.main.argument" entry
};

}  // namespace tovik
