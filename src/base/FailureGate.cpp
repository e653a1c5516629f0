/*
 * Lets only the first failure through to the sink: the atomic flag decides which one that is, and
 * the event, guarded by the mutex, tells later failures when the first report has been shown.
 */
#include "base/FailureGate.h"
#include "platform/ErrorSink.h"
#include "platform/Threads.h"

#include <cstdlib>

namespace tovik {

FailureGate::FailureGate() : m_shown(std::make_shared<platform::Event>()) {}

std::shared_ptr<platform::Event> FailureGate::shownEvent() {
    platform::MutexLock hold(m_lock);
    return m_shown;
}

void FailureGate::pass(platform::ErrorSink& sink, const std::wstring& caption, const std::wstring& text,
                       const std::wstring& link) {
    // Taken before the flag is tested, so a later failure waits on this opening's event even if
    // reopen replaces it meanwhile.
    const std::shared_ptr<platform::Event> shown = shownEvent();
    if (m_entered.exchange(true)) {
        if (sink.laterFailures() == platform::ErrorSink::LaterFailures::EndTheProcess) {
            shown->wait(kLaterFailureWaitMs);
            sink.end();
        }
        // The first failure's report ends the process.
        platform::Event never;
        for (;;) never.wait(60000);
    }
    sink.show(caption, text, link);
    shown->set();
    sink.end();
    std::exit(1);  // a sink that returns still ends the process
}

void FailureGate::reopen() {
    platform::MutexLock hold(m_lock);
    m_shown = std::make_shared<platform::Event>();
    m_entered.store(false);
}

}  // namespace tovik
