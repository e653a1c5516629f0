#include "jvm/ComparableVersion.h"

#include <vector>

#include "base/Guard.h"

namespace tovik {

std::wstring getComparableVersion(const std::wstring& version) {
    return guarded(L"Error while getting comparable JVM version using regular version.", Messages::NotShown, [&] {
        const std::wstring text = version.substr(0, kMaxVersionTextLength);
        std::vector<std::wstring> components;
        std::wstring current;
        for (wchar_t c : text) {
            if (c == L'.' || c == L'_') {
                if (!current.empty()) components.push_back(current);
                current.clear();
            } else {
                current += c;
            }
        }
        if (!current.empty()) components.push_back(current);
        components.resize(4, L"0");

        std::wstring key;
        for (std::wstring& component : components) {
            if (component.size() > kMaxVersionComponentLength) component.resize(kMaxVersionComponentLength);
            if (component.size() < 3) component.insert(0, 3 - component.size(), L'0');
            key += component;
            key += L'.';
        }
        return key;
    });
}

}  // namespace tovik
