#include "startup/HandOffDelivery.h"

#include <utility>

#include "config/Properties.h"
#include "launch/DebugLog.h"
#include "launch/JVMLauncher.h"
#include "platform/Console.h"
#include "platform/Desktop.h"
#include "platform/Threads.h"

namespace tovik {
namespace {

// How often a call that waits for the JVM looks whether to give up.
constexpr unsigned kWaitSliceMs = 100;

}  // namespace

HandOffDelivery::HandOffDelivery(const Properties& properties)
    : m_handlerName(properties.getSingleInstanceHandler()),
      m_handler(properties.getSingleInstanceHandler()),
      m_debugFile(properties.getDebugFile()) {}

HandOffDelivery::~HandOffDelivery() {
    m_stopping = true;
    std::vector<Call> calls;
    {
        platform::MutexLock hold(m_lock);
        calls.swap(m_calls);
    }
    calls.clear();  // each thread is waited for
}

void HandOffDelivery::receive(HandOff handOff) {
    platform::desktop().bringWindowForward();
    if (m_handlerName.empty() || m_stopping) return;
    platform::MutexLock hold(m_lock);
    // Finished calls make room.
    std::vector<Call> running;
    for (Call& call : m_calls)
        if (!call.done->load()) running.push_back(std::move(call));
    m_calls.swap(running);
    if (m_calls.size() >= kMaxCalls) return;
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::unique_ptr<platform::Thread> thread = platform::Thread::start([this, done, handOff = std::move(handOff)] {
        deliver(handOff);
        *done = true;
    });
    if (thread) m_calls.push_back({std::move(thread), done});
}

void HandOffDelivery::deliver(const HandOff& handOff) {
    while (!m_running.wait(kWaitSliceMs))
        if (m_stopping) return;
    // A handler that could not be called once will not be callable later:
    // the program runs on without it.
    if (m_reported) return;
    std::wstring problem;
    JVMLauncher::callOnRunningJvm(
        [&](jni::JNIEnv* env) { problem = m_handler.call(env, handOff.arguments, handOff.workingDirectory); });
    if (!problem.empty()) reportOnce(problem);
}

void HandOffDelivery::reportOnce(const std::wstring& problem) {
    if (m_reported.exchange(true)) return;
    const std::wstring text = L"The single-instance handler " + m_handlerName + L" cannot be called: " + problem;
    platform::writeLine(platform::StandardStream::Error, text);
    if (!m_debugFile.empty()) writeDebugLine(m_debugFile, text);
}

}  // namespace tovik
