// The console programs' entry (TovikConsole64.exe, TovikConsole32.exe): a
// console-subsystem program with wide arguments, split by the C run-time as
// the system's parser splits them.
#include <string>
#include <vector>

#include "platform/Process.h"
#include "startup/Startup.h"

int wmain(int argc, wchar_t** argv) {
    std::vector<std::wstring> arguments;
    arguments.push_back(tovik::platform::executablePath());
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    return tovik::runConsole(arguments);
}
