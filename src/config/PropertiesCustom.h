// Tells the launcher's own keys from the rest of the file's lines.
#pragma once

#include <string>

namespace tovik {

class PropertiesCustom {
public:
    virtual ~PropertiesCustom() = default;
    // True when the text begins with "tovik".
    static bool isCustom(const std::wstring& text);
};

}  // namespace tovik
