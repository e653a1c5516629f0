#include "launch/JVMLauncher.h"

#include "startup/LauncherError.h"

namespace tovik {

JVMLauncher* JVMLauncher::s_instance = nullptr;

JVMLauncher::JVMLauncher(Properties* properties) : m_properties(properties) { s_instance = this; }

// Placeholder until the JNI launch lands.
void JVMLauncher::launch() { throw LauncherError(L"Cannot create Java VM."); }

}  // namespace tovik
