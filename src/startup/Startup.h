// The top-level run: the launch record from the command line and the ".lap"
// file, then the launch of the JVM.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "config/Properties.h"
#include "service/ServiceRunner.h"

namespace tovik {

class LaunchSession;

// The argument vector from the command-line tail that the system passes to the
// program's entry: element 0 is the executable's full path, then the tokens.
std::vector<std::wstring> buildArgumentVector(const std::wstring& commandTail);
// Every program's entry goes through here: a start as the startup cache's
// background helper does the helper's work and answers its code; any other
// start runs `program`.
int runProgram(const std::vector<std::wstring>& argv, const std::function<int()>& program);
// Runs one launch; returns the exit code after a normal end (0). Failures end
// the process.
int run(const std::vector<std::wstring>& argv);
// Makes the application home the current folder; fails with a message when
// it cannot be entered. An empty home is left alone.
void enterApplicationHome(const std::wstring& home);
// The console programs' run: as `run`, with every failure one line on
// standard error; with a service name configured, the install and uninstall
// options, and the service itself when the service control manager starts
// the program. Puts the console's error sink in place.
int runConsole(const std::vector<std::wstring>& argv);
// The same with the error sink that is in place.
int runConsoleProgram(const std::vector<std::wstring>& argv);
// The service as the service control manager starts it (the marker as the
// first argument); returns once it has stopped, with its exit code.
int runService(const std::vector<std::wstring>& argv);
// How a service reads its record: a launch session of its own, the debug
// log not switched on by the environment.
ServiceRunner::SessionOpener serviceSession();
// Fills the session's record from the start-up facts and the ".lap" file, and
// chooses the JVM (with `chooser` when one is given, else the session's).
void createProperties(LaunchSession& session, const std::vector<std::wstring>& argv,
                      const Properties::JvmChooser& chooser = nullptr);
// The caller's directory is read at the first start-up of the process; for
// tests that start several times, the next start-up reads it again.
void forgetCallerDirectory();
// Launches the session's record on its chosen JVM; the exit code after a
// normal end. A record that configures a service is refused: services run
// from the console programs.
int launchWithProperties(LaunchSession& session);
// The launch itself, for a service's record too (the console programs').
int launchSession(LaunchSession& session);

}  // namespace tovik
