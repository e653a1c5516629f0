// The running process: its program, folder, environment, command line and
// resources; its end; other processes started in the background.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tovik::platform {

// Full path of the running executable, however long.
std::wstring executablePath();
// The current directory, however long; empty when it cannot be read.
std::wstring currentDirectory();
bool changeDirectory(const std::wstring& dir);
// False when the variable is not set.
bool getEnvironment(const std::wstring& name, std::wstring& value);
unsigned long processId();
// Splits a command-line tail the way the system's own parser does.
std::vector<std::wstring> splitCommandLine(const std::wstring& tail);
// The bytes of the resource `name` of the numbered type `type` (RT_RCDATA is
// 10) in the running program's own file, in the language the system's own
// lookup finds first. False when the program carries no such resource, and
// always where programs carry no resources (Linux).
bool programResource(std::uint16_t type, const std::wstring& name, std::string& bytes);
// One argument as the C run-time's and CommandLineToArgvW's parsers read it
// back: quoted when it is empty or holds a blank or a quote, backslashes
// doubled before a quote and before the closing quote.
std::wstring quoteArgument(const std::wstring& argument);

// Ends the process at once with the code, after the C run-time's streams are
// flushed; other threads do not run on.
[[noreturn]] void endProcess(int code);

// The local time as "YYYY-MM-DD hh:mm:ss".
std::wstring localTimeText();

// Whether a process with this id is running.
bool processRunning(unsigned long pid);

// Starts `program` with `arguments` (those after the program's own name) and
// the launcher's environment plus `variable`=`value`, in the background: no
// window, standard streams on the null device, in a session of its own so that
// closing the launcher's terminal or console does not end it. Does not wait.
bool startBackgroundProcess(const std::wstring& program, const std::vector<std::wstring>& arguments,
                            const std::wstring& variable, const std::wstring& value);
// The same, waiting for its end: its exit code, or -1 when it could not start.
int runBackgroundProcess(const std::wstring& program, const std::vector<std::wstring>& arguments,
                         const std::wstring& variable, const std::wstring& value);

}  // namespace tovik::platform
