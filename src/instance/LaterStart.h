// A start of a program that is configured as a single instance: it owns the
// instance, or it hands its arguments to the start that does.
#pragma once

#include <memory>
#include <string>

#include "instance/HandOff.h"
#include "platform/InstanceChannel.h"

namespace tovik {

// How long a later start waits for the owner to take its arguments.
inline constexpr unsigned kHandOffTimeoutMs = 10000;

// The channel when this start owns the instance `name`; null when another
// start owns it and took `handOff` (this start is done). Throws a
// LauncherError when the owner does not answer in `timeoutMs` ("NAME is
// already running and does not respond.") and when the instance cannot be
// set up. An owner that ends meanwhile leaves the instance to this start.
std::unique_ptr<platform::InstanceChannel> claimInstance(const std::wstring& name, const HandOff& handOff,
                                                         unsigned timeoutMs = kHandOffTimeoutMs);

}  // namespace tovik
