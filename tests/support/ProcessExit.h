// What the error sinks of the tests and fuzzers throw instead of ending the
// program. Every guard lets it pass (a failure has been reported); once it has
// been caught for good, the next failure may be reported again.
#pragma once

#include <exception>

#include "base/ErrorReporter.h"

namespace tovik {

struct ProcessExit {
    int code;
    ~ProcessExit() {
        if (std::uncaught_exceptions() == 0) clearFailureReported();
    }
};

}  // namespace tovik
