// How the console programs install and run the configured Windows service:
// the service keys of the launch record, read with their defaults.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tovik {

class Properties;

// The argument that only the service control manager passes: the command line
// of an installed service has it first, and a console program that sees it
// runs as the service.
inline constexpr const wchar_t* kServiceMarker = L"--tovik-service";

inline constexpr const wchar_t* kDefaultInstallOption = L"--install";
inline constexpr const wchar_t* kDefaultUninstallOption = L"--uninstall";
inline constexpr const wchar_t* kDefaultStartOption = L"--start";
inline constexpr const wchar_t* kDefaultStopOption = L"--stop";
inline constexpr const wchar_t* kDefaultRestartOption = L"--restart";
inline constexpr const wchar_t* kDefaultStatusOption = L"--status";
inline constexpr unsigned kDefaultStopTimeoutSeconds = 30;
// How long the failure count of the restart actions lasts: one day.
inline constexpr std::uint32_t kRestartResetSeconds = 86400;
inline constexpr std::uint64_t kDefaultLogMaxBytes = 10ull * 1024 * 1024;
inline constexpr unsigned kDefaultLogKeep = 10;
inline constexpr unsigned kMostLogsKept = 999;

struct ServiceSettings {
    enum class Start { Automatic, Delayed, Manual };

    std::wstring name;
    std::wstring displayName;  // the name when the key is empty
    std::wstring description;
    std::wstring installOption;
    std::wstring uninstallOption;
    // The first arguments that start, stop, restart and report the service.
    std::wstring startOption;
    std::wstring stopOption;
    std::wstring restartOption;
    std::wstring statusOption;
    std::wstring account;  // empty: LocalSystem
    std::wstring startText;
    std::wstring restartText;
    unsigned stopTimeoutSeconds = kDefaultStopTimeoutSeconds;
    // Absolute: the application home's "logs" folder unless the key moves it.
    std::wstring logFolder;
    // The rolling of the two log files, as the keys give them.
    std::wstring logMaxSizeText;
    std::wstring logKeepText;

    // The record's settings; `name` is the service's name when the record
    // has none (a service started under another name than the file gives).
    static ServiceSettings read(const Properties& properties, const std::wstring& name = L"");
    // The default log folder of an application home.
    static std::wstring defaultLogFolder(const std::wstring& home);

    std::wstring outputLog() const;
    std::wstring errorLog() const;

    // Checked when the service is installed (LauncherError otherwise).
    Start start() const;
    std::vector<std::uint32_t> restartDelaysSeconds() const;
    // Checked when the service is installed and when it starts
    // (LauncherError otherwise): the size at which a log file rolls (0:
    // never) and how many old files are kept.
    std::uint64_t logMaxBytes() const;
    unsigned logKeep() const;
};

// The log file of a service in a folder: the name, with the characters that a
// file name cannot hold made '_', and the suffix.
std::wstring serviceLogFile(const std::wstring& folder, const std::wstring& name, const wchar_t* suffix);

}  // namespace tovik
