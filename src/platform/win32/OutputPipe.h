// The handles of an output pipe, for the service host.
#pragma once

#include "platform/OutputPipe.h"
#include "platform/win32/Handles.h"

namespace tovik::platform {

struct OutputPipe::Impl {
    win32::FileHandle readEnd;
    win32::FileHandle writeEnd;
};

}  // namespace tovik::platform
