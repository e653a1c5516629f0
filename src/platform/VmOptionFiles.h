// What the launcher asks the system about the JVM options that users add
// without touching the program: where a user's settings for programs are
// kept, and whether the plain launch has a console to write notes on.
#pragma once

#include <string>

namespace tovik::platform {

// The folder that holds the user's settings for programs: %APPDATA% (the
// roaming application data, C:\Users\ann\AppData\Roaming) on Windows;
// ${XDG_CONFIG_HOME:-~/.config} elsewhere, as the XDG base directories say (a
// relative XDG_CONFIG_HOME is ignored; without an absolute HOME there is
// none). Without a trailing separator; empty when the system names none.
std::wstring userSettingsFolder();

// Whether the programs that run the plain launch (the windowed programs on
// Windows, the program on Linux) write notes on standard error, as the
// console programs do: on Linux the program is started from a terminal; a
// windowed program has no console.
#ifdef _WIN32
inline constexpr bool kPlainLaunchWritesNotes = false;
#else
inline constexpr bool kPlainLaunchWritesNotes = true;
#endif

}  // namespace tovik::platform
