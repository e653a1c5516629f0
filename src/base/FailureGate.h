// The one gate every reported failure passes: the first failure of the
// process is shown and ends it; a failure on another thread meanwhile is not
// shown. What such a later failure does is the error sink's choice: await the
// end the first one brings, or end the process itself once the first one has
// been shown.
#pragma once

#include <atomic>
#include <memory>

#include "platform/ErrorSink.h"
#include "platform/Threads.h"

namespace tovik {

class FailureGate {
public:
    // How long a later failure of a sink that ends the process itself waits
    // for the first one to be shown.
    static constexpr unsigned kLaterFailureWaitMs = 5000;

    FailureGate();

    // Shows the failure through `sink` when it is the process's first, and
    // ends the process by the sink. Never returns.
    // `link` is a page the sink offers to open (empty: none).
    [[noreturn]] void pass(platform::ErrorSink& sink, const std::wstring& caption, const std::wstring& text,
                           const std::wstring& link);

    // True once a failure has entered.
    bool entered() const { return m_entered.load(); }
    // Open again (for tests that end a launch by unwinding and go on).
    void reopen();

private:
    // The event of the current opening: a later failure keeps the one it
    // waits for, whatever a test's reopening does meanwhile.
    std::shared_ptr<platform::Event> shownEvent();

    std::atomic<bool> m_entered{false};
    platform::Mutex m_lock;  // m_shown
    std::shared_ptr<platform::Event> m_shown;
};

}  // namespace tovik
