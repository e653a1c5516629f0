#include "service/ServiceSettings.h"


#include "base/LauncherError.h"
#include "base/PathText.h"
#include "base/TextReaders.h"
#include "config/Properties.h"

namespace tovik {
namespace {

// Longer timeouts and delays are taken as this many seconds.
constexpr std::int32_t kLongestSeconds = 86400;

const struct {
    const wchar_t* text;
    ServiceSettings::Start start;
} kStarts[] = {
    {L"auto", ServiceSettings::Start::Automatic},
    {L"delayed", ServiceSettings::Start::Delayed},
    {L"manual", ServiceSettings::Start::Manual},
};

std::wstring orDefault(const std::wstring& value, const wchar_t* fallback) {
    return value.empty() ? std::wstring(fallback) : value;
}

}  // namespace

ServiceSettings ServiceSettings::read(const Properties& properties, const std::wstring& name) {
    ServiceSettings settings;
    settings.name = properties.getServiceName().empty() ? name : properties.getServiceName();
    settings.displayName =
        properties.getServiceDisplayName().empty() ? settings.name : properties.getServiceDisplayName();
    settings.description = properties.getServiceDescription();
    settings.installOption = properties.getServiceOptionInstall().empty() ? kDefaultInstallOption
                                                                          : properties.getServiceOptionInstall();
    settings.uninstallOption = properties.getServiceOptionUninstall().empty() ? kDefaultUninstallOption
                                                                              : properties.getServiceOptionUninstall();
    settings.startOption = orDefault(properties.getServiceOptionStart(), kDefaultStartOption);
    settings.stopOption = orDefault(properties.getServiceOptionStop(), kDefaultStopOption);
    settings.restartOption = orDefault(properties.getServiceOptionRestart(), kDefaultRestartOption);
    settings.statusOption = orDefault(properties.getServiceOptionStatus(), kDefaultStatusOption);
    settings.account = properties.getServiceAccount();
    settings.startText = properties.getServiceStart();
    settings.restartText = properties.getServiceRestart();
    const std::int32_t seconds = toInt32(properties.getServiceStopTimeout());
    if (seconds > 0) settings.stopTimeoutSeconds = static_cast<unsigned>(seconds < kLongestSeconds ? seconds : kLongestSeconds);
    settings.logMaxSizeText = properties.getServiceLogMaxSize();
    settings.logKeepText = properties.getServiceLogKeep();
    const std::wstring& home = properties.getSelfHomePath();
    const std::wstring& folder = properties.getServiceLogDir();
    settings.logFolder = folder.empty() ? defaultLogFolder(home)
                                        : withoutTrailingSeparators(resolvedAgainst(home, folder));
    return settings;
}

std::wstring ServiceSettings::defaultLogFolder(const std::wstring& home) { return withSeparator(home) + L"logs"; }

std::wstring ServiceSettings::outputLog() const { return serviceLogFile(logFolder, name, L".out.log"); }
std::wstring ServiceSettings::errorLog() const { return serviceLogFile(logFolder, name, L".err.log"); }

ServiceSettings::Start ServiceSettings::start() const {
    if (trimmed(startText).empty()) return Start::Automatic;
    const std::wstring value = toLowerAscii(std::wstring(trimmed(startText)));
    for (const auto& entry : kStarts)
        if (value == entry.text) return entry.start;
    throw LauncherError(L"tovik.service.start takes auto, delayed or manual, not " + startText);
}

std::vector<std::uint32_t> ServiceSettings::restartDelaysSeconds() const {
    std::vector<std::uint32_t> delays;
    if (trimmed(restartText).empty()) return delays;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = restartText.find(L',', start);
        const std::wstring_view item = trimmed(std::wstring_view(restartText).substr(
            start, comma == std::wstring::npos ? std::wstring::npos : comma - start));
        bool digits = !item.empty() && item.size() <= 9;
        for (wchar_t c : item) digits = digits && c >= L'0' && c <= L'9';
        if (!digits)
            throw LauncherError(L"tovik.service.restart takes whole seconds separated by commas, not " + restartText);
        const std::int32_t seconds = toInt32(std::wstring(item));
        delays.push_back(static_cast<std::uint32_t>(seconds < kLongestSeconds ? seconds : kLongestSeconds));
        if (comma == std::wstring::npos) return delays;
        start = comma + 1;
    }
}

std::uint64_t ServiceSettings::logMaxBytes() const {
    const std::wstring_view text = trimmed(logMaxSizeText);
    if (text.empty()) return kDefaultLogMaxBytes;
    std::uint64_t unit = 1;
    std::wstring_view digits = text;
    switch (text.back()) {
        case L'k': case L'K': unit = 1024; break;
        case L'm': case L'M': unit = 1024ull * 1024; break;
        case L'g': case L'G': unit = 1024ull * 1024 * 1024; break;
        default: break;
    }
    if (unit != 1) digits.remove_suffix(1);
    // Up to a thousand gigabytes: far beyond any log, and no overflow.
    bool valid = !digits.empty() && digits.size() <= 13;
    std::uint64_t number = 0;
    for (wchar_t c : digits) {
        valid = valid && c >= L'0' && c <= L'9';
        if (valid) number = number * 10 + static_cast<std::uint64_t>(c - L'0');
    }
    if (!valid || number > (1ull << 50) / unit)
        throw LauncherError(L"tovik.service.log.max.size takes a number of bytes, or of K, M or G, not " +
                            logMaxSizeText);
    return number * unit;
}

unsigned ServiceSettings::logKeep() const {
    const std::wstring_view text = trimmed(logKeepText);
    if (text.empty()) return kDefaultLogKeep;
    bool valid = text.size() <= 3;
    unsigned number = 0;
    for (wchar_t c : text) {
        valid = valid && c >= L'0' && c <= L'9';
        if (valid) number = number * 10 + static_cast<unsigned>(c - L'0');
    }
    if (!valid || number > kMostLogsKept)
        throw LauncherError(L"tovik.service.log.keep takes a number of old files from 0 to 999, not " + logKeepText);
    return number;
}

std::wstring serviceLogFile(const std::wstring& folder, const std::wstring& name, const wchar_t* suffix) {
    std::wstring file = name;
    for (wchar_t& c : file)
        if (c < L' ' || std::wstring_view(L"<>:\"/\\|?*").find(c) != std::wstring_view::npos) c = L'_';
    return withSeparator(folder) + file + suffix;
}

}  // namespace tovik
