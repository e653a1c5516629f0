// The windowed Windows program's entry: a GUI-subsystem program with a wide
// command line. <windows.h> only gives the entry's declaration.
#include <windows.h>

#include "startup/Startup.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR commandTail, int) {
    return tovik::run(tovik::buildArgumentVector(commandTail ? commandTail : L""));
}
