// Installing and removing the configured Windows service through the service
// control manager (platform::serviceManager()).
#pragma once

#include <string>
#include <vector>

namespace tovik {

class Properties;

// What an installation or removal did: one line for standard output, and the
// warnings about settings the system did not take, for standard error.
struct ServiceReport {
    std::wstring done;
    std::vector<std::wstring> warnings;
};

// The command line of the installed service: the executable's quoted full
// path, the marker, and the arguments, each quoted as the system's parser
// reads it back.
std::wstring serviceCommandLine(const std::wstring& executable, const std::vector<std::wstring>& arguments);

// Registers the record's service, with the arguments for its command line.
// Failures are LauncherErrors with the system's error code; a service
// registered but not configured is removed again.
ServiceReport installService(const Properties& properties, const std::vector<std::wstring>& arguments);
// Stops the record's service when it runs, waiting for it to stop, and
// removes it.
ServiceReport uninstallService(const Properties& properties);

// The one line of an operation the service control manager refused:
// "<what> <service>: <what the code means>. System error <code>".
std::wstring serviceRefusal(const std::wstring& what, const std::wstring& name, unsigned long code);

}  // namespace tovik
