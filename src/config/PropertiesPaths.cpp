// Class path and library path assembly: scans of jar folders and native
// library folders.
#include <string>
#include <unordered_set>

#include "base/Guard.h"
#include "base/PathText.h"
#include "base/TextReaders.h"
#include "config/Properties.h"
#include "platform/Files.h"

namespace tovik {
namespace {

// Longer than ".jar" and ending in it, A to Z compared in either case. Compared
// in place: a scan of many thousand names makes no text copies for the test.
bool isJarName(const std::wstring& name) {
    static constexpr wchar_t kExtension[] = L".jar";
    if (name.size() <= 4) return false;
    const wchar_t* tail = name.data() + name.size() - 4;
    for (int i = 0; i < 4; ++i) {
        wchar_t c = tail[i];
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
        if (c != kExtension[i]) return false;
    }
    return true;
}

// Whether a walk may enter a folder: only the first time it reaches the folder
// by any name (its identity: device and inode, or volume and file index), so
// that a walk takes time in proportion to the folders there are, whatever
// links lead back or across. A folder whose identity cannot be read is not
// entered either.
bool firstVisit(std::unordered_set<std::string>& visited, const std::wstring& directory) {
    std::string identity = platform::directoryIdentity(directory);
    return !identity.empty() && visited.insert(std::move(identity)).second;
}

}  // namespace

void Properties::addJarsToClasspath(const std::wstring& directory, bool recursive) {
    std::unordered_set<std::string> visited;
    addJarsFrom(directory, recursive, visited);
}

void Properties::addJarsFrom(const std::wstring& directory, bool recursive, std::unordered_set<std::string>& visited) {
    guarded(L"Error adding jars to classpath.", Messages::NotShown, [&] {
        const std::wstring dir = withSeparator(directory);
        if (!firstVisit(visited, dir)) return;
        platform::DirectorySearch search(dir);
        if (!search.isOpen()) return;
        platform::DirectoryEntry entry;
        while (search.next(entry)) {
            if (entry.isDirectory) {
                if (recursive) addJarsFrom(dir + entry.name, true, visited);
            } else if (isJarName(entry.name)) {
                m_jarsInClasspath += platform::kPathListSeparator;
                m_jarsInClasspath += dir;
                m_jarsInClasspath += entry.name;
            }
        }
    });
}

void Properties::addDirectoriesToLibraryPath(const std::wstring& directory, bool recursive) {
    std::unordered_set<std::string> visited;
    addDirectoriesFrom(directory, recursive, visited);
}

void Properties::addDirectoriesFrom(const std::wstring& directory, bool recursive,
                                    std::unordered_set<std::string>& visited) {
    guarded(L"Error adding directories to java.library.path.", Messages::NotShown, [&] {
        m_libraryPath += platform::kPathListSeparator;
        m_libraryPath += directory;
        if (!recursive) return;
        // A folder reached again is named, but not entered again.
        const std::wstring dir = withSeparator(directory);
        if (!firstVisit(visited, dir)) return;
        platform::DirectorySearch search(dir);
        if (!search.isOpen()) return;
        platform::DirectoryEntry entry;
        while (search.next(entry))
            if (entry.isDirectory) addDirectoriesFrom(dir + entry.name, true, visited);
    });
}

bool Properties::isClassPathOption(const std::wstring& option) { return startsWith(option, L"-Djava.class.path"); }
bool Properties::isLibraryPathOption(const std::wstring& option) { return startsWith(option, L"-Djava.library.path"); }

}  // namespace tovik
