// What the tests of tovik-pack share: the message of a refusal.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "base/LauncherError.h"

namespace tovik::test {

// Runs `body`, which must refuse with a LauncherError, and returns its message.
template <class Body>
std::wstring refusalOf(Body&& body) {
    try {
        body();
    } catch (const LauncherError& error) {
        return error.message();
    }
    ADD_FAILURE() << "nothing was refused";
    return L"<accepted>";
}

// True when `text` contains `part`; for messages whose numbers are checked
// elsewhere.
inline bool contains(const std::wstring& text, const std::wstring& part) { return text.find(part) != std::wstring::npos; }

}  // namespace tovik::test
