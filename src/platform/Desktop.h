// What the windowed programs do on the user's desktop.
#pragma once

#include <string>

namespace tovik::platform {

// What the windowed programs do on the user's desktop: the warning box, a
// question answered Yes or No, a page opened in the default browser. Tests
// replace it. Elsewhere there is no desktop: nothing is shown, every question
// is answered No and no page opens.
class Desktop {
public:
    virtual ~Desktop();
    virtual void showWarning(const std::wstring& caption, const std::wstring& text);
    // True when the user answers Yes.
    virtual bool askYesNo(const std::wstring& caption, const std::wstring& text);
    // Opens an http or https address with the user's default browser; false
    // when it cannot.
    virtual bool openInBrowser(const std::wstring& url);
    // A later start lets the program that owns its instance come to the
    // foreground (the system lets only the foreground program hand that on).
    virtual void allowForeground(unsigned long processId);
    // Brings this process's visible top-level window forward, restored when
    // it is minimised; nothing when it has none.
    virtual void bringWindowForward();
};
Desktop& desktop();
void setDesktop(Desktop* replacement);  // nullptr restores the system's

// A hidden, disabled tool window that holds the launcher's place while the JVM
// loads. Destroys itself.
class PlaceholderWindow {
public:
    PlaceholderWindow();
    ~PlaceholderWindow();
    PlaceholderWindow(const PlaceholderWindow&) = delete;
    PlaceholderWindow& operator=(const PlaceholderWindow&) = delete;
    bool exists() const;
    void destroy();

private:
    void* m_handle = nullptr;
};

}  // namespace tovik::platform
