#include "base/ErrorReporter.h"

#include <atomic>
#include <cstdlib>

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
std::atomic<bool> s_reported{false};

[[noreturn]] void show(const std::wstring& text) {
    s_reported.store(true);
    std::wstring caption;
    try {
        caption = platform::executablePath();
    } catch (...) {
    }
    platform::errorSink().showAndExit(caption, text);
    std::exit(1);  // a sink that returns still ends the process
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

bool failureReported() { return s_reported.load(); }
void clearFailureReported() { s_reported.store(false); }

void resetGlobalErrorSettings() {
    defaultText() = kDefaultErrorText;
    s_errorShowDetail = true;
    s_reported.store(false);
}

}  // namespace tovik
