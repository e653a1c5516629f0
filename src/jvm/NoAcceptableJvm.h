// What the user is told when no JVM can be chosen: the system's sentence,
// then what the configuration asks for and what was found, one line each,
// with the reason each installation was not taken.
#pragma once

#include <string>
#include <vector>

#include "jvm/LeftOutJvm.h"
#include "jvm/SelectionCriteria.h"

namespace tovik {

// The sentence every failed choice begins with.
inline constexpr const wchar_t* kNoAcceptableJvms = L"No acceptable JVMs were found.";

class NoAcceptableJvm {
public:
    // At most this many lines name installations found; the rest are counted.
    static constexpr std::size_t kMaxFoundLines = 10;

    // `ownMachine` is the machine this launcher loads JVMs of ("amd64", "i386", "arm64").
    NoAcceptableJvm(const SelectionCriteria& criteria, std::vector<LeftOutJvm> leftOut, std::wstring ownMachine);

    // The whole text: the sentence, then one line for each restricting
    // setting, then one for each installation found (an installation left
    // out for several reasons is named once, with the first).
    std::wstring text() const;

private:
    std::vector<std::wstring> wantedLines() const;
    std::vector<std::wstring> foundLines() const;

    const SelectionCriteria& m_criteria;
    std::vector<LeftOutJvm> m_leftOut;
    std::wstring m_ownMachine;
};

}  // namespace tovik
