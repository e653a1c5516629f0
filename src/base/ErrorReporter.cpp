#include "base/ErrorReporter.h"

#include "base/FailureGate.h"
#include "base/Guard.h"
#include "base/LauncherError.h"
#include "platform/platform.h"

namespace tovik {
namespace {

std::wstring& defaultText() {
    static std::wstring text = kDefaultErrorText;
    return text;
}

bool s_errorShowDetail = true;

FailureGate& gate() {
    static FailureGate instance;
    return instance;
}

[[noreturn]] void show(const std::wstring& text) {
    std::wstring caption;
    try {
        caption = platform::executablePath();
    } catch (...) {
    }
    gate().pass(platform::errorSink(), caption, text);
}

}  // namespace

void reportErrorAndExit(const std::wstring& message) {
    if (!s_errorShowDetail) show(defaultText());
    std::wstring text;
    try {
        text = defaultText() + L" " + message;
    } catch (...) {
        show(defaultText());
    }
    show(text);
}

void reportGenericErrorAndExit() { show(defaultText()); }

void reportCaughtFailure(const wchar_t* fixedText, Messages messages) {
    try {
        throw;
    } catch (const LauncherError& error) {
        if (messages == Messages::Shown) reportErrorAndExit(error.message());
    } catch (...) {
    }
    if (fixedText) reportErrorAndExit(fixedText);
    reportGenericErrorAndExit();
}

void setGlobalErrorDefaultText(const std::wstring& text) { defaultText() = text; }
void setGlobalErrorShowDetail(bool show) { s_errorShowDetail = show; }

bool failureReported() { return gate().entered(); }
void clearFailureReported() { gate().reopen(); }

void resetGlobalErrorSettings() {
    defaultText() = kDefaultErrorText;
    s_errorShowDetail = true;
    gate().reopen();
}

}  // namespace tovik
