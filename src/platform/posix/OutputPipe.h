// The descriptors of an output pipe, for the service host.
#pragma once

#include "platform/OutputPipe.h"

namespace tovik::platform {

struct OutputPipe::Impl {
    int readEnd = -1;
    int writeEnd = -1;
};

}  // namespace tovik::platform
