#include "base/FailureGate.h"

#include <cstdlib>

namespace tovik {

FailureGate::FailureGate() : m_shown(std::make_unique<platform::Event>()) {}

void FailureGate::pass(platform::ErrorSink& sink, const std::wstring& caption, const std::wstring& text) {
    if (m_entered.exchange(true)) {
        if (sink.laterFailures() == platform::ErrorSink::LaterFailures::EndTheProcess) {
            m_shown->wait(kLaterFailureWaitMs);
            sink.end();
        }
        // The first failure's report ends the process.
        platform::Event never;
        for (;;) never.wait(60000);
    }
    sink.show(caption, text);
    m_shown->set();
    sink.end();
    std::exit(1);  // a sink that returns still ends the process
}

void FailureGate::reopen() {
    m_shown = std::make_unique<platform::Event>();
    m_entered.store(false);
}

}  // namespace tovik
