/*
 * Turns the bytes of a JVM options file into option strings. The properties reader splits the
 * bytes into entries, each entry must begin with '-', and ${...} references in it are resolved
 * against the given properties. readVmOptionsFile reads the file under the same size cap and
 * treats an absent path as no file. It appends the parsed options to the caller's list only once
 * every line has passed.
 */
#include "config/VmOptionsFile.h"

#include <iterator>

#include "base/LauncherError.h"
#include "config/PropertiesFile.h"
#include "config/PropertyFileEntry.h"
#include "config/PropertyValueVariables.h"
#include "platform/DecimalText.h"
#include "platform/Files.h"

namespace tovik {
namespace {

LauncherError tooLarge(const std::wstring& path) {
    return LauncherError(L"JVM options file larger than 64 MB (" + platform::decimalText(PropertiesFile::kMaxFileBytes) +
                         L" bytes): " + path);
}

}  // namespace

std::vector<std::wstring> vmOptionsFromBytes(const std::wstring& path, const std::string& bytes,
                                             const Properties& properties) {
    // The cap is checked here too, so bytes that did not come through readRegularFile are refused
    // just as an oversized file would be.
    if (bytes.size() > PropertiesFile::kMaxFileBytes) throw tooLarge(path);
    std::vector<PropertyFileEntry> entries;
    PropertiesFile::readEntries(bytes, entries);
    std::vector<std::wstring> options;
    options.reserve(entries.size());
    const PropertyValueVariables variables(properties);
    for (PropertyFileEntry& entry : entries) {
        // The line as written decides: a reference cannot make an option of
        // a line that is none, nor the other way round.
        if (entry.m_text[0] != L'-')
            throw LauncherError(L"Line " + platform::decimalText(entry.m_lineNumber) + L" of the JVM options file " +
                                path + L" is not a JVM option (an option begins with '-'): " + entry.m_text);
        // Only lines that hold a reference go through resolution; a plain option is moved into the
        // list as written.
        if (PropertyValueVariables::containsVariables(entry.m_text)) variables.resolveVariables(entry.m_text);
        options.push_back(std::move(entry.m_text));
    }
    return options;
}

bool readVmOptionsFile(const std::wstring& path, const Properties& properties, std::vector<std::wstring>& options) {
    std::string bytes;
    switch (platform::readRegularFile(path, PropertiesFile::kMaxFileBytes, bytes)) {
        case platform::FileRead::Read:
            break;
        case platform::FileRead::NotOpened:
            // Something there that cannot be read is named: the user meant
            // the options in it to count.
            if (!platform::fileStamp(path).exists) return false;
            throw LauncherError(L"Cannot read the JVM options file " + path +
                                L": it is no regular file, or it cannot be opened");
        case platform::FileRead::TooLarge:
            throw tooLarge(path);
    }
    // Parsing into a separate vector means a bad line throws before anything is appended, so
    // `options` is left as it was.
    std::vector<std::wstring> read = vmOptionsFromBytes(path, bytes, properties);
    options.insert(options.end(), std::make_move_iterator(read.begin()), std::make_move_iterator(read.end()));
    return true;
}

}  // namespace tovik
