#include "startup/LaunchSession.h"

#include <utility>

#include "base/Guard.h"
#include "base/LauncherError.h"
#include "jvm/JVMSelector.h"
#include "launch/DebugLog.h"

namespace tovik {

JVMCandidate* LaunchSession::chooseJvm(const Properties& properties) {
    JVMSelector selector(properties.selectionCriteria());
    JVMCandidate chosen;
    const bool found = selector.chooseMostAppropriateJvm(chosen);
    m_choiceLog = selector.selectionLog();
    if (!found) {
        // The explanation goes to the debug log too, with how the choice went:
        // support reads it there when the user has closed the box.
        const std::wstring text = selector.noAcceptableJvmText();
        const std::wstring& file = properties.getDebugFile();
        if (!file.empty()) {
            writeDebugLine(file, debugHeader(properties));
            for (const std::wstring& line : m_choiceLog) writeDebugLine(file, L"JVM choice: " + line);
            writeDebugLine(file, text);
        }
        guarded(nullptr, Messages::Shown, [&] { throw LauncherError(text, Remedy::GetJava); });
    }
    m_chosenJvm = std::move(chosen);
    return &*m_chosenJvm;
}

}  // namespace tovik
