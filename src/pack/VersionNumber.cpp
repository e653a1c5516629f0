/*
 * Parses dotted decimal text into the four 16-bit parts of a VersionNumber, refusing bad text with
 * a LauncherError, and writes the parts back as four dotted numbers.
 */
#include "pack/VersionNumber.h"

#include "base/LauncherError.h"
#include "platform/DecimalText.h"

namespace tovik::pack {

VersionNumber VersionNumber::parse(const std::wstring& text) {
    auto refuse = [&](const std::wstring& why) {
        throw LauncherError(L"--version " + text + L" is not a version A[.B[.C[.D]]] of numbers 0 to 65535: " + why);
    };
    VersionNumber version;
    std::size_t part = 0;
    std::size_t digits = 0;
    std::uint32_t value = 0;
    // The loop runs one step past the end so the last part is stored like the others: "1.2" stores
    // 1 at the dot and 2 at the end, leaving parts 2 and 3 at 0.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == L'.') {
            if (digits == 0) refuse(L"a part is empty");
            if (part == 4) refuse(L"it has more than four parts");
            version.m_parts[part++] = static_cast<std::uint16_t>(value);
            digits = 0;
            value = 0;
            continue;
        }
        if (text[i] < L'0' || text[i] > L'9') refuse(L"it holds something other than digits and dots");
        value = value * 10 + static_cast<std::uint32_t>(text[i] - L'0');
        ++digits;
        // Checked after every digit, so value never grows beyond 655359 before the refusal.
        if (value > 65535) refuse(L"a part is beyond 65535");
    }
    return version;
}

std::wstring VersionNumber::text() const {
    return platform::decimalText(m_parts[0]) + L"." + platform::decimalText(m_parts[1]) + L"." +
           platform::decimalText(m_parts[2]) + L"." + platform::decimalText(m_parts[3]);
}

}  // namespace tovik::pack
