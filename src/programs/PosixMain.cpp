// The Linux program's entry: its arguments arrive already split.
#include <string>
#include <vector>

#include "platform/Process.h"
#include "platform/Text.h"
#include "startup/Startup.h"

int main(int argc, char** argv) {
    std::vector<std::wstring> arguments;
    arguments.push_back(tovik::platform::executablePath());
    for (int i = 1; i < argc; ++i) arguments.push_back(tovik::platform::fromNarrow(argv[i]));
    return tovik::run(arguments);
}
