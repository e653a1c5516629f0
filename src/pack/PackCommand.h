// tovik-pack as a command: the arguments read, the program packed and
// written safely, the usage on request. Every refusal is one line on
// standard error ("tovik-pack: ...") and exit code 1; a warning (a removed
// signature) is one line on standard error too.
#pragma once

#include <string>
#include <vector>

namespace tovik::pack {

// `arguments`: the program's own path, then its arguments. Returns the exit
// code; a refusal ends the process through the error sink.
int runPackCommand(const std::vector<std::wstring>& arguments);

}  // namespace tovik::pack
