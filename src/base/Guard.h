// The guard every self-reporting operation wraps its body in. The innermost
// guard around a failure decides the text shown, and reporting ends the process.
//
// Many guarded bodies cannot fail except by running out of memory (a string
// that grows, a list that is copied): their guards exist so that even then the
// user sees the operation's own text rather than a crash. A body that cannot
// fail at all needs no guard.
#pragma once

#include <utility>

#include "base/ErrorReporter.h"

namespace tovik {

enum class Messages {
    Shown,     // a LauncherError's own message is shown
    NotShown,  // every failure shows the guard's fixed text
};

// Reports the exception being handled: a LauncherError with its own message
// when `messages` is Shown, otherwise with `fixedText`; any other failure with
// `fixedText`, or with the default text alone when `fixedText` is null. Call
// only from inside a catch handler.
[[noreturn]] void reportCaughtFailure(const wchar_t* fixedText, Messages messages);

// Runs `body` under a guard with the given fixed text.
template <class Body>
decltype(auto) guarded(const wchar_t* fixedText, Messages messages, Body&& body) {
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        // Once a failure has been reported the process is ending; an error sink
        // that ends it by unwinding (as the tests' sink does) must pass every
        // outer guard untouched.
        if (failureReported()) throw;
        reportCaughtFailure(fixedText, messages);
    }
}

}  // namespace tovik
