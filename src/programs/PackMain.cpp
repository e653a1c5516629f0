// tovik-pack's entry: TovikPack.exe (a console program with wide arguments)
// on Windows, tovik-pack on Linux.
#include <string>
#include <vector>

#include "pack/PackCommand.h"
#include "platform/Process.h"
#include "platform/Text.h"

#ifdef _WIN32
// The run-time hands over the wide arguments. The first one is replaced by executablePath rather
// than taken from argv[0].
int wmain(int argc, wchar_t** argv) {
    std::vector<std::wstring> arguments;
    arguments.push_back(tovik::platform::executablePath());
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    return tovik::pack::runPackCommand(arguments);
}
#else
int main(int argc, char** argv) {
    std::vector<std::wstring> arguments;
    arguments.push_back(tovik::platform::executablePath());
    // Each byte string is widened by fromNarrow, so runPackCommand gets the same wide vector on
    // both systems.
    for (int i = 1; i < argc; ++i) arguments.push_back(tovik::platform::fromNarrow(argv[i]));
    return tovik::pack::runPackCommand(arguments);
}
#endif
