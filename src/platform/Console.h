// The console: its control events, the standard streams, and the error
// sink of the console programs.
#pragma once

#include <string>

#include "platform/ErrorSink.h"

namespace tovik::platform {

// The console control events of the process. On Linux SIGINT arrives as
// Interrupt and SIGTERM as Close.
enum class ConsoleEvent { Interrupt, Break, Close, Logoff, Shutdown, Other };

// Handles one event on a thread of the system's; true when it was handled.
using ConsoleHandler = bool (*)(ConsoleEvent event);

// Passes the process's console control events to a handler for as long as it
// lives. One at a time.
class ConsoleHandlerScope {
public:
    explicit ConsoleHandlerScope(ConsoleHandler handler);
    ~ConsoleHandlerScope();
    ConsoleHandlerScope(const ConsoleHandlerScope&) = delete;
    ConsoleHandlerScope& operator=(const ConsoleHandlerScope&) = delete;
    // False when the system refused the handler.
    bool installed() const { return m_installed; }

private:
    bool m_installed = false;
};

enum class StandardStream { Output, Error };

// Writes the text and a line break to the process's standard output or error:
// to a console as wide text; to a file or pipe in the ANSI code page, as the
// Java program's own output (UTF-8 on Linux). False when nothing could be
// written.
bool writeLine(StandardStream stream, const std::wstring& text);

// The error sink of console programs: the text's lines on standard error (the
// first the failure's own), the page that helps when there is one, then exit
// code 1.
class StandardErrorSink : public ErrorSink {
public:
    void show(const std::wstring& caption, const std::wstring& text, const std::wstring& link) override;
};

}  // namespace tovik::platform
