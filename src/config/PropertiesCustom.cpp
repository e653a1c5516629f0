#include "config/PropertiesCustom.h"

#include "base/TextReaders.h"

namespace tovik {

// Compares in place: nothing here can fail, so it needs no guard.
bool PropertiesCustom::isCustom(const std::wstring& text) { return startsWith(text, L"tovik"); }

}  // namespace tovik
