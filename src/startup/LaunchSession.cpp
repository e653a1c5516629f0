#include "startup/LaunchSession.h"

#include "jvm/JVMSelector.h"

namespace tovik {

JVMCandidate* LaunchSession::chooseJvm(const Properties& properties) {
    JVMSelector selector(properties.selectionCriteria());
    m_chosenJvm = selector.getMostAppropriateJvm();
    m_choiceLog = selector.selectionLog();
    return &*m_chosenJvm;
}

}  // namespace tovik
