// The one exception type that carries a failure's message to the guard that
// reports it, and what the user can do about the failure beyond reading it.
#pragma once

#include <string>
#include <utility>

namespace tovik {

enum class Remedy {
    None,
    // No suitable Java is installed: the page the configuration names for
    // getting one is offered (tovik.java.download.url).
    GetJava,
};

class LauncherError {
public:
    explicit LauncherError(std::wstring message, Remedy remedy = Remedy::None)
        : m_message(std::move(message)), m_remedy(remedy) {}
    const std::wstring& message() const { return m_message; }
    Remedy remedy() const { return m_remedy; }

private:
    std::wstring m_message;
    Remedy m_remedy;
};

}  // namespace tovik
