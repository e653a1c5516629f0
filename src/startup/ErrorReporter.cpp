#include "startup/ErrorReporter.h"

#include <cstdlib>

#include "platform/platform.h"

namespace tovik {
namespace {

std::wstring& defaultText() {
    static std::wstring text = kDefaultErrorText;
    return text;
}

bool s_errorShowDetail = true;

[[noreturn]] void show(const std::wstring& text) {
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

void setGlobalErrorDefaultText(const std::wstring& text) { defaultText() = text; }
void setGlobalErrorShowDetail(bool show) { s_errorShowDetail = show; }

void resetGlobalErrorSettings() {
    defaultText() = kDefaultErrorText;
    s_errorShowDetail = true;
}

}  // namespace tovik
