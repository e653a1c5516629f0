// Programs on POSIX systems carry no resources.
#include "platform/Process.h"

namespace tovik::platform {

bool programResource(std::uint16_t, const std::wstring&, std::string& bytes) {
    bytes.clear();
    return false;
}

}  // namespace tovik::platform
