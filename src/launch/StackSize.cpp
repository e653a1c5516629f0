#include "launch/StackSize.h"

#include <cstdint>
#include <limits>

#include "base/TextReaders.h"

namespace tovik {
namespace {

// "<digits>[kKmMgG]" in bytes; false on anything else or on overflow.
bool parseSize(std::wstring_view text, std::uint64_t& bytes) {
    std::uint64_t value = 0;
    std::size_t i = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        const std::uint64_t digit = static_cast<std::uint64_t>(text[i] - L'0');
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return false;
        value = value * 10 + digit;
    }
    if (i == 0) return false;
    unsigned shift = 0;
    if (i + 1 == text.size()) {
        switch (text[i]) {
            case L'k': case L'K': shift = 10; break;
            case L'm': case L'M': shift = 20; break;
            case L'g': case L'G': shift = 30; break;
            default: return false;
        }
    } else if (i != text.size()) {
        return false;
    }
    if (shift && value > (std::numeric_limits<std::uint64_t>::max() >> shift)) return false;
    bytes = value << shift;
    return true;
}

}  // namespace

std::size_t requestedStackSize(const std::vector<std::wstring>& options) {
    for (auto option = options.rbegin(); option != options.rend(); ++option) {
        if (!startsWith(*option, L"-Xss")) continue;
        std::uint64_t bytes = 0;
        if (!parseSize(std::wstring_view(*option).substr(4), bytes) ||
            bytes > std::numeric_limits<std::size_t>::max())
            return 0;
        return static_cast<std::size_t>(bytes);
    }
    return 0;
}

}  // namespace tovik
