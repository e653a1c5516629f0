/*
 * Keeps the process-wide error settings (default text, whether detail is shown, the Java download
 * page) and turns each report into one pass through the failure gate, which shows the text through
 * the platform's error sink and ends the process. The settings live in function-local statics and
 * a plain flag, so the setters, the reporters and the reset all act on the same values.
 */
#include "base/ErrorReporter.h"

#include "base/FailureGate.h"
#include "base/Guard.h"
#include "base/LauncherError.h"
#include "platform/ErrorSink.h"
#include "platform/Process.h"

namespace tovik {
namespace {

std::wstring& defaultText() {
    static std::wstring text = kDefaultErrorText;
    return text;
}

bool s_errorShowDetail = true;

std::wstring& javaDownloadUrl() {
    static std::wstring url;
    return url;
}

FailureGate& gate() {
    static FailureGate instance;
    return instance;
}

[[noreturn]] void show(const std::wstring& text, Remedy remedy = Remedy::None) {
    std::wstring caption;
    try {
        // The caption is only an extra: when the path cannot be had, the report goes on with an
        // empty caption.
        caption = platform::executablePath();
    } catch (...) {
    }
    gate().pass(platform::errorSink(), caption, text, remedy == Remedy::GetJava ? javaDownloadUrl() : std::wstring());
}

}  // namespace

void reportErrorAndExit(const std::wstring& message, Remedy remedy) {
    if (!s_errorShowDetail) show(defaultText(), remedy);
    std::wstring text;
    try {
        // Joining the text can fail only for want of memory; the default text alone is then shown,
        // without the remedy's link.
        text = defaultText() + L" " + message;
    } catch (...) {
        show(defaultText());
    }
    show(text, remedy);
}

void reportGenericErrorAndExit() { show(defaultText()); }

void reportCaughtFailure(const wchar_t* fixedText, Messages messages) {
    try {
        // Rethrows the exception in hand so its type picks the text; with Messages::NotShown a
        // LauncherError falls through to the fixed text like any other failure.
        throw;
    } catch (const LauncherError& error) {
        if (messages == Messages::Shown) reportErrorAndExit(error.message(), error.remedy());
    } catch (...) {
    }
    if (fixedText) reportErrorAndExit(fixedText);
    reportGenericErrorAndExit();
}

void setGlobalErrorDefaultText(const std::wstring& text) { defaultText() = text; }
void setGlobalErrorShowDetail(bool show) { s_errorShowDetail = show; }
void setGlobalJavaDownloadUrl(const std::wstring& url) { javaDownloadUrl() = url; }

bool failureReported() { return gate().entered(); }
void clearFailureReported() { gate().reopen(); }

void resetGlobalErrorSettings() {
    defaultText() = kDefaultErrorText;
    s_errorShowDetail = true;
    javaDownloadUrl().clear();
    gate().reopen();
}

}  // namespace tovik
