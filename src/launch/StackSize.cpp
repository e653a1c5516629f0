#include "launch/StackSize.h"

#include <cstdint>
#include <limits>

#include "base/TextReaders.h"

namespace tovik {

std::size_t requestedStackSize(const std::vector<std::wstring>& options) {
    for (auto option = options.rbegin(); option != options.rend(); ++option) {
        if (!startsWith(*option, L"-Xss")) continue;
        std::uint64_t bytes = 0;
        if (!parseJvmSize(std::wstring_view(*option).substr(4), bytes) ||
            bytes > std::numeric_limits<std::size_t>::max())
            return 0;
        return static_cast<std::size_t>(bytes);
    }
    return 0;
}

}  // namespace tovik
