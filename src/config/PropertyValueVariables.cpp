#include "config/PropertyValueVariables.h"

#include "config/Properties.h"
#include "base/TextReaders.h"
#include "jvm/JVMCandidate.h"
#include "platform/platform.h"
#include "base/Guard.h"

namespace tovik {
namespace {

const std::wstring kOpen = L"${";
const std::wstring kLateName = L"FOUND_JAVA_HOME";

}  // namespace

bool PropertyValueVariables::containsVariables(const std::wstring& text) {
    const std::size_t open = text.find(kOpen);
    return open != std::wstring::npos && text.find(L'}', open + 2) != std::wstring::npos;
}

bool PropertyValueVariables::containsLateVariables(const std::wstring& text) const {
    return guarded(L"Error while determining if property contains late variables.", Messages::NotShown, [&] {
        std::size_t from = 0;
        for (;;) {
            const std::size_t open = text.find(kOpen, from);
            if (open == std::wstring::npos) return false;
            const std::size_t close = text.find(L'}', open + 2);
            if (close == std::wstring::npos) return false;
            std::wstring name = text.substr(open + 2, close - open - 2);
            if (trim(name) == kLateName) return true;
            from = close;
        }
    });
}

std::wstring& PropertyValueVariables::resolveVariables(std::wstring& text) const {
    return guarded(L"Error resolving property variables.", Messages::NotShown, [&]() -> std::wstring& {
        std::size_t from = 0;
        for (;;) {
            const std::size_t open = text.find(kOpen, from);
            if (open == std::wstring::npos) break;
            const std::size_t close = text.find(L'}', open + 2);
            if (close == std::wstring::npos) break;
            std::wstring reference = text.substr(open, close - open);
            const std::wstring value = getVariableValue(trimRight(reference));
            text.replace(open, close - open + 1, value);
            from = open + value.size();
        }
        return text;
    });
}

std::wstring PropertyValueVariables::getVariableValue(const std::wstring& reference) const {
    return guarded(L"Error getting value from property variable.", Messages::NotShown, [&] {
        const std::wstring name = reference.size() >= 2 ? reference.substr(2) : std::wstring();
        if (name == kLateName) {
            const JVMCandidate* jvm = m_properties.getFoundJvm();
            return jvm ? jvm->getJavaHomePath() : std::wstring();
        }
        if (startsWith(name, L"env.")) {
            std::wstring value;
            if (!platform::getEnvironment(name.substr(4), value)) value.clear();
            return value;
        }
        if (name == L"SELF_HOME") return m_properties.getSelfHomePath();
        if (name == L"FOUND_EXE_FOLDER") {
            const std::wstring& exe = m_properties.getFullPathAndNameOfExe();
            const std::size_t last = exe.rfind(platform::kDirSeparator);
            return last == std::wstring::npos ? exe : exe.substr(0, last);
        }
        if (name == L"CALLER_DIR") return m_properties.getCallerDir();
        return std::wstring();
    });
}

}  // namespace tovik
