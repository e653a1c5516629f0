#include "jvm/JavaHomeFolder.h"

#include <algorithm>
#include <set>

#include "base/PathText.h"
#include "jvm/ComparableVersion.h"
#include "platform/Files.h"
#include "platform/JavaInstallation.h"

namespace tovik {
namespace {

// A release file is small; anything longer is not one.
constexpr std::size_t kMaxReleaseBytes = 1 << 20;

}  // namespace

std::wstring JavaHomeFolder::releaseVersion(const std::string& releaseText) {
    static const std::string key = "JAVA_VERSION=";
    std::size_t start = 0;
    while (start < releaseText.size()) {
        std::size_t end = releaseText.find('\n', start);
        if (end == std::string::npos) end = releaseText.size();
        std::string line = releaseText.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.compare(0, key.size(), key) != 0) continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        std::wstring version;
        for (char c : value) {
            // Version texts are ASCII; other bytes make the value unusable.
            if (static_cast<unsigned char>(c) < 0x21 || static_cast<unsigned char>(c) > 0x7E) return std::wstring();
            version += static_cast<wchar_t>(c);
        }
        // Longer version texts are cut by the ordering key anyway.
        return version.substr(0, kMaxVersionTextLength);
    }
    return std::wstring();
}

platform::FileRead JavaHomeFolder::readRelease(const std::wstring& home, std::string& bytes) {
    return platform::readRegularFile(withSeparator(home) + L"release", kMaxReleaseBytes, bytes);
}

bool JavaHomeFolder::describe(const std::wstring& home, JVMCandidate& candidate, std::wstring& whyNot) {
    std::string bytes;
    switch (readRelease(home, bytes)) {
        case platform::FileRead::Read:
            break;
        case platform::FileRead::NotOpened:
            whyNot = L"no release file";
            return false;
        case platform::FileRead::TooLarge:
            whyNot = L"a release file larger than 1 MB";
            return false;
    }
    const std::wstring version = releaseVersion(bytes);
    if (version.empty()) {
        whyNot = L"no JAVA_VERSION in its release file";
        return false;
    }
    candidate = JVMCandidate();
    candidate.setJavaHomePath(home);
    candidate.setVersion(version);
    candidate.setJavaBundle(platform::existsLiterally(withSeparator(home) + platform::javaInstallationLayout().compiler) ? L"sdk" : L"jre");
    candidate.setSearchAllLayouts(true);
    return true;
}

std::vector<std::wstring> JavaHomeFolder::homesIn(const std::wstring& folder) {
    std::vector<std::wstring> names;
    platform::DirectorySearch search(withSeparator(folder));
    platform::DirectoryEntry entry;
    while (search.isOpen() && search.next(entry))
        if (entry.isDirectory && !entry.name.empty() && entry.name[0] != L'.') names.push_back(entry.name);
    std::sort(names.begin(), names.end());

    std::vector<std::wstring> homes;
    std::set<std::string> seen;
    for (const std::wstring& name : names) {
        const std::wstring home = withSeparator(folder) + name;
        const std::string identity = platform::directoryIdentity(home);
        if (!identity.empty() && !seen.insert(identity).second) continue;
        homes.push_back(home);
    }
    return homes;
}

}  // namespace tovik
