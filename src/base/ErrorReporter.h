// The two reporting operations and the two process-wide settings that shape
// the text of the warning.
#pragma once

#include <string>

#include "base/LauncherError.h"

namespace tovik {

inline constexpr const wchar_t* kDefaultErrorText = L"Error in Java launcher.";

// Shows the default text, a blank and the message (when detail is on), with the
// executable's path as caption, and ends the process with exit code 1. A
// failure whose remedy is getting Java offers the download page, when one is
// set.
[[noreturn]] void reportErrorAndExit(const std::wstring& message, Remedy remedy = Remedy::None);
// The same with the default text alone.
[[noreturn]] void reportGenericErrorAndExit();

void setGlobalErrorDefaultText(const std::wstring& text);
void setGlobalErrorShowDetail(bool show);
// The page that a failure for want of Java offers (tovik.java.download.url);
// empty: none.
void setGlobalJavaDownloadUrl(const std::wstring& url);

// True once a failure has been reported: the process is ending. An error sink
// that ends a launch by unwinding instead (the tests' sink) clears it when the
// unwinding is over.
bool failureReported();
void clearFailureReported();
// Back to the start-up values (settings, nothing reported); for tests that run
// several launches in one process.
void resetGlobalErrorSettings();

}  // namespace tovik
