// The one exception type that carries a failure's message to the guard that
// reports it.
#pragma once

#include <string>
#include <utility>

namespace tovik {

class LauncherError {
public:
    explicit LauncherError(std::wstring message) : m_message(std::move(message)) {}
    const std::wstring& message() const { return m_message; }

private:
    std::wstring m_message;
};

}  // namespace tovik
