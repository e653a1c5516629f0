// The guard every self-reporting operation wraps its body in. The innermost
// guard around a failure decides the text shown, and reporting ends the process.
#pragma once

#include <utility>

#include "startup/ErrorReporter.h"
#include "startup/LauncherError.h"

namespace tovik {

enum class Messages {
    Shown,     // a LauncherError's own message is shown
    NotShown,  // every failure shows the guard's fixed text
};

// Runs `body`. A LauncherError is reported with its own message when `messages`
// is Shown, otherwise with `fixedText`; any other failure is reported with
// `fixedText`, or with the default text alone when `fixedText` is null.
template <class Body>
decltype(auto) guarded(const wchar_t* fixedText, Messages messages, Body&& body) {
    try {
        return std::forward<Body>(body)();
    } catch (const ProcessExit&) {
        throw;
    } catch (const LauncherError& error) {
        if (messages == Messages::Shown) reportErrorAndExit(error.message());
        if (fixedText) reportErrorAndExit(fixedText);
        reportGenericErrorAndExit();
    } catch (...) {
        if (fixedText) reportErrorAndExit(fixedText);
        reportGenericErrorAndExit();
    }
}

}  // namespace tovik
