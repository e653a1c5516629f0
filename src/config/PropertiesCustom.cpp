#include "config/PropertiesCustom.h"

#include "config/TextReaders.h"
#include "startup/Guard.h"

namespace tovik {

bool PropertiesCustom::isCustom(const std::wstring& text) {
    return guarded(L"Error checking if a property is custom.", Messages::NotShown,
                   [&] { return startsWith(text, L"tovik"); });
}

}  // namespace tovik
