// What a later start of a program hands to the start that owns its
// instance: its arguments (those main would get) and its current folder.
#pragma once

#include <string>
#include <vector>

namespace tovik {

struct HandOff {
    std::wstring workingDirectory;
    std::vector<std::wstring> arguments;
};

}  // namespace tovik
