// The JVM options that come from outside the program's configuration, and
// their places among its own: JDK_JAVA_OPTIONS first, then the
// configuration's options and the heap options it computes, then the
// installation's ".vmoptions" file beside the program, then the user's
// ".vmoptions" file in the user's settings folder. The JVM takes the last of
// two options that set one thing, so the person closest to the machine wins.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tovik {

class Properties;

// One source: what it is, whether it was read, and its options.
struct VmOptionSource {
    std::wstring name;  // "JDK_JAVA_OPTIONS", or the file's path (empty: no file)
    bool read = false;
    std::wstring notRead;  // why not, for the debug log
    std::vector<std::wstring> options;
};

// What a kind of program reads.
struct VmOptionReading {
    // The user's file: not for a service, whose account's settings folder is
    // no person's.
    bool userFile = true;
    // Whether JDK_JAVA_OPTIONS, when taken, is noted on standard error as
    // `java` notes it: the programs with a console.
    bool note = true;
};

struct VmOptionSources {
    VmOptionSource environment;
    VmOptionSource installation;
    VmOptionSource user;
    // The user's file, whether or not it exists; empty when it is off.
    std::wstring userFile;
    // Once placed: where the heap options go in the option list (after the
    // configuration's own options); npos before, and they go at the end.
    std::size_t heapOptionsAt = static_cast<std::size_t>(-1);
    bool placed = false;

    // What the debug log says of each source: read (and its options),
    // missing, off, or not read and why.
    std::vector<std::wstring> debugLines() const;
};

// The name of the system property that tells the program where its user's
// file is.
inline constexpr const wchar_t* kUserVmOptionsProperty = L"tovik.vmoptions.user";

// Reads the sources into the record once the JVM has been chosen:
// JDK_JAVA_OPTIONS (unless the chosen JVM is known to be Java 8 or older),
// the installation's file and, when `reading` says so, the user's file,
// whose path the program is told in -Dtovik.vmoptions.user (added after the
// configuration's own options). Failures are shown.
void readVmOptionSources(Properties& properties, const VmOptionReading& reading);

// Puts the sources' options around the configuration's own, once: the
// launcher's readings of the option list (the stack size, the class path,
// the startup cache's key) see the final list from then on.
void placeVmOptionSources(Properties& properties);

// The user's settings folder for the program named by its installation's
// file (`installationFile`): the folder the configuration names
// (tovik.vmoptions.user.dir; empty turns the user's file off), else
// <settings folder>/<program>. Empty when off.
std::wstring userVmOptionsFolder(const Properties& properties, const std::wstring& installationFile);

}  // namespace tovik
