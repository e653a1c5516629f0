// A version as the version resource holds it: four numbers of 0 to 65535,
// given as "A[.B[.C[.D]]]" with the missing parts 0.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tovik::pack {

class VersionNumber {
public:
    VersionNumber() = default;
    // Refuses anything else (an empty part, a sign, a letter, more than four
    // parts, a number beyond 65535) with a LauncherError.
    static VersionNumber parse(const std::wstring& text);

    const std::array<std::uint16_t, 4>& parts() const { return m_parts; }
    // The first two parts and the last two, as VS_FIXEDFILEINFO stores them.
    std::uint32_t mostSignificant() const { return std::uint32_t(m_parts[0]) << 16 | m_parts[1]; }
    std::uint32_t leastSignificant() const { return std::uint32_t(m_parts[2]) << 16 | m_parts[3]; }
    // "A.B.C.D".
    std::wstring text() const;

private:
    std::array<std::uint16_t, 4> m_parts{};
};

}  // namespace tovik::pack
