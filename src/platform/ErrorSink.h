// Where a failure is shown, and the texts of a warning.
#pragma once

#include <string>
#include <vector>

namespace tovik::platform {

// Where a failure is shown, and how the process then ends. Tests replace it.
// Which failure is shown is the reporting's choice: the first of the process.
class ErrorSink {
public:
    // What a failure on another thread does while the first one is shown:
    // wait for the end that the first one brings, or, once the first one has
    // been shown, end the process itself (a service, whose host ends it).
    enum class LaterFailures { AwaitTheEnd, EndTheProcess };

    explicit ErrorSink(LaterFailures laterFailures = LaterFailures::AwaitTheEnd) : m_laterFailures(laterFailures) {}
    virtual ~ErrorSink();
    // Shows one warning: a message box on Windows, the text's lines on
    // standard error elsewhere. `link`, when not empty, is a page that helps
    // (where to get Java): the box asks whether to open it in the browser,
    // the lines end with it.
    virtual void show(const std::wstring& caption, const std::wstring& text, const std::wstring& link);
    // Ends the process with exit code 1.
    [[noreturn]] virtual void end();
    LaterFailures laterFailures() const { return m_laterFailures; }

private:
    LaterFailures m_laterFailures;
};
ErrorSink& errorSink();
// The lines of a warning as standard error shows them: the text split at line
// feeds (carriage returns dropped, empty lines left out), every line after the
// first indented by two blanks, and the line that names `link` last.
std::vector<std::wstring> warningLines(const std::wstring& text, const std::wstring& link);
void setErrorSink(ErrorSink* replacement);  // nullptr restores the system's

// The text of a warning that offers a page: the question the windowed
// programs ask, and the line the others end with.
std::wstring linkQuestion(const std::wstring& text, const std::wstring& link);
std::wstring linkLine(const std::wstring& link);

}  // namespace tovik::platform
