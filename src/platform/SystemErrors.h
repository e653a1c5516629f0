// The system error codes the launcher tells apart, and their texts.
#pragma once

#include <string>

namespace tovik::platform {

inline constexpr unsigned long kErrorAccessDenied = 5;
inline constexpr unsigned long kErrorNotSupported = 50;
inline constexpr unsigned long kErrorInvalidName = 123;
inline constexpr unsigned long kErrorInvalidLevel = 124;
inline constexpr unsigned long kErrorInvalidServiceControl = 1052;
inline constexpr unsigned long kErrorServiceCannotAcceptControl = 1061;
inline constexpr unsigned long kErrorServiceNotActive = 1062;
inline constexpr unsigned long kErrorServiceAlreadyRunning = 1056;
inline constexpr unsigned long kErrorServiceSpecific = 1066;
inline constexpr unsigned long kErrorServiceDoesNotExist = 1060;
inline constexpr unsigned long kErrorServiceMarkedForDelete = 1072;
inline constexpr unsigned long kErrorServiceExists = 1073;
inline constexpr unsigned long kErrorDuplicateServiceName = 1078;
inline constexpr unsigned long kErrorInvalidServiceAccount = 1057;

// The system's own text for an error code; empty when it has none.
std::wstring systemErrorText(unsigned long code);

}  // namespace tovik::platform
