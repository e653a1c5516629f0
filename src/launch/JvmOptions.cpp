#include "launch/JvmOptions.h"

#include <string>
#include <string_view>
#include <vector>

#include "base/Guard.h"
#include "base/TextReaders.h"
#include "config/Properties.h"
#include "launch/ClassPathWildcards.h"
#include "platform/Files.h"

namespace tovik {

namespace {

constexpr std::wstring_view kClassPathOption = L"-Djava.class.path=";
constexpr std::wstring_view kLibraryPathOption = L"-Djava.library.path=";

// A found list ("<sep>a<sep>b") after what an option already holds: with its
// separator between the two, and without one when nothing stands before it,
// so that no list begins with an empty entry (which Java reads as the current
// folder).
void appendList(std::wstring& option, const std::wstring& found) {
    if (found.empty()) return;
    const std::size_t equals = option.find(L'=');
    const bool nothingBefore = equals != std::wstring::npos && equals + 1 == option.size();
    option.append(found, nothingBefore ? 1 : 0, std::wstring::npos);
}

// The main jar at the front of a class path option's value.
void putFirst(std::wstring& option, const std::wstring& jar) {
    const std::size_t value = option.find(L'=');
    if (jar.empty() || value == std::wstring::npos) return;
    const bool empty = value + 1 == option.size();
    option.insert(value + 1, empty ? jar : jar + platform::kPathListSeparator);
}

void expandWildcards(std::wstring& option) {
    if (!startsWith(option, kClassPathOption)) return;
    option = std::wstring(kClassPathOption) + expandClassPathWildcards(option.substr(kClassPathOption.size()));
}

}  // namespace

void completeJvmOptions(Properties& properties) {
    guarded(L"Error while setting up JVM init arguments.", Messages::Shown, [&] {
        std::vector<std::wstring>& list = properties.getJavaSystemProperties();
        const std::wstring& jars = properties.getJarsInClasspath();
        const std::wstring& libraryPath = properties.getLibraryPath();
        const std::wstring& mainJar = properties.getMainJar();
        bool classPathSeen = false;
        bool libraryPathSeen = false;
        // Every matching option is extended, not only the first.
        for (std::wstring& option : list) {
            if (Properties::isClassPathOption(option)) {
                putFirst(option, mainJar);
                appendList(option, jars);
                expandWildcards(option);
                classPathSeen = true;
            } else if (Properties::isLibraryPathOption(option)) {
                appendList(option, libraryPath);
                libraryPathSeen = true;
            }
        }
        if (!classPathSeen && (!jars.empty() || !mainJar.empty())) {
            std::wstring option(kClassPathOption);
            option += mainJar;
            appendList(option, jars);
            list.push_back(std::move(option));
        }
        if (!libraryPathSeen && !libraryPath.empty()) {
            std::wstring option(kLibraryPathOption);
            appendList(option, libraryPath);
            list.push_back(std::move(option));
        }
    });
}

}  // namespace tovik
