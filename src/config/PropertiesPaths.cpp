// Class path and library path assembly: scans of jar folders and native
// library folders.
#include <algorithm>

#include "config/Properties.h"
#include "base/PathText.h"
#include "base/TextReaders.h"
#include "platform/platform.h"
#include "base/Guard.h"

namespace tovik {
namespace {

bool isDotOrDotDot(const std::wstring& name) { return name == L"." || name == L".."; }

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

// A walk enters each folder at most once along one path from the top: a link
// back to an ancestor would otherwise make it endless.
class VisitGuard {
public:
    VisitGuard(std::vector<std::string>& visiting, const std::wstring& directory) : m_visiting(visiting) {
        std::string identity = platform::directoryIdentity(directory);
        if (!identity.empty() && std::find(visiting.begin(), visiting.end(), identity) != visiting.end()) {
            m_cycle = true;
            return;
        }
        m_visiting.push_back(std::move(identity));
    }
    ~VisitGuard() {
        if (!m_cycle) m_visiting.pop_back();
    }
    bool isCycle() const { return m_cycle; }

private:
    std::vector<std::string>& m_visiting;
    bool m_cycle = false;
};

}  // namespace

void Properties::addJarsToClasspath(const std::wstring& directory, bool recursive) {
    std::vector<std::string> visiting;
    addJarsFrom(directory, recursive, visiting);
}

void Properties::addJarsFrom(const std::wstring& directory, bool recursive, std::vector<std::string>& visiting) {
    guarded(L"Error adding jars to classpath.", Messages::NotShown, [&] {
        const std::wstring dir = withSeparator(directory);
        VisitGuard visit(visiting, dir);
        if (visit.isCycle()) return;
        platform::DirectorySearch search(dir);
        if (!search.isOpen()) return;
        platform::DirectoryEntry entry;
        while (search.next(entry)) {
            if (entry.isDirectory) {
                if (recursive && !isDotOrDotDot(entry.name)) addJarsFrom(dir + entry.name, true, visiting);
            } else if (isJarName(entry.name)) {
                m_jarsInClasspath += platform::kPathListSeparator;
                m_jarsInClasspath += dir;
                m_jarsInClasspath += entry.name;
            }
        }
    });
}

void Properties::addDirectoriesToLibraryPath(const std::wstring& directory, bool recursive) {
    std::vector<std::string> visiting;
    addDirectoriesFrom(directory, recursive, visiting);
}

void Properties::addDirectoriesFrom(const std::wstring& directory, bool recursive, std::vector<std::string>& visiting) {
    guarded(L"Error adding directories to java.library.path.", Messages::NotShown, [&] {
        m_libraryPath += platform::kPathListSeparator;
        m_libraryPath += directory;
        if (!recursive) return;
        const std::wstring dir = withSeparator(directory);
        VisitGuard visit(visiting, dir);
        if (visit.isCycle()) return;
        platform::DirectorySearch search(dir);
        if (!search.isOpen()) return;
        platform::DirectoryEntry entry;
        while (search.next(entry))
            if (entry.isDirectory && !isDotOrDotDot(entry.name)) addDirectoriesFrom(dir + entry.name, true, visiting);
    });
}

bool Properties::isClassPathOption(const std::wstring& option) { return startsWith(option, L"-Djava.class.path"); }
bool Properties::isLibraryPathOption(const std::wstring& option) { return startsWith(option, L"-Djava.library.path"); }

}  // namespace tovik
