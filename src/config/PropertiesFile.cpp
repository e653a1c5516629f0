#include "config/PropertiesFile.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>

#include "base/Guard.h"
#include "base/LauncherError.h"
#include "base/TextReaders.h"
#include "config/EmbeddedConfiguration.h"
#include "config/EmbeddedJar.h"
#include "config/FileEncoding.h"
#include "config/Properties.h"
#include "config/PropertiesCustom.h"
#include "config/PropertyKeys.h"
#include "config/PropertyValueVariables.h"
#include "platform/DecimalText.h"
#include "platform/Files.h"
#include "platform/Process.h"

namespace tovik {
namespace {

// Which entries each pass takes.
struct Pass {
    bool custom;
    bool late;       // take entries with a FOUND_JAVA_HOME reference
    bool variables;  // when not late: take entries with references
};

constexpr Pass kEarlyPasses[] = {{true, false, false}, {true, false, true}, {false, false, false}, {false, false, true}};
constexpr Pass kLatePasses[] = {{true, true, true}, {false, true, true}};

// What the passes ask of an entry's text; found once per text, as the text
// changes only when the entry is applied.
struct Kind {
    bool custom;
    bool variables;
    bool late;
};

Kind kindOf(const std::wstring& text, const PropertyValueVariables& variables) {
    const bool hasVariables = PropertyValueVariables::containsVariables(text);
    return {PropertiesCustom::isCustom(text), hasVariables, hasVariables && variables.containsLateVariables(text)};
}

bool takes(const Pass& pass, const Kind& kind) {
    if (kind.custom != pass.custom) return false;
    if (pass.late) return kind.late;
    return kind.variables == pass.variables && !kind.late;
}

// The name before the line's first '=' and the value after it, both trimmed;
// a line without '=' is all name.
std::pair<std::wstring_view, std::wstring_view> splitEntry(std::wstring_view line) {
    const std::size_t equals = line.find(L'=');
    if (equals == std::wstring_view::npos) return {trimmed(line), std::wstring_view()};
    return {trimmed(line.substr(0, equals)), trimmed(line.substr(equals + 1))};
}

}  // namespace

PropertiesFile::PropertiesFile(Properties& properties, JvmChooser chooser)
    : m_properties(properties), m_chooser(std::move(chooser)) {}

const std::wstring& PropertiesFile::getConfigurationFileName() {
    return guarded(L"Error getting configuration file name.", Messages::NotShown, [&]() -> const std::wstring& {
        m_configurationFileName = fileNameBeside(m_properties.getFullPathAndNameOfExe(), L".lap");
        return m_configurationFileName;
    });
}

std::wstring PropertiesFile::fileNameBeside(const std::wstring& exe, const wchar_t* extension) {
    const std::size_t dot = exe.rfind(L'.');
    std::wstring exeExtension;
    if (dot != std::wstring::npos && dot != 0) exeExtension = toUpperAscii(exe.substr(dot));
    if (exeExtension == L".EXE") return exe.substr(0, dot) + extension;
    return exe + extension;
}

FileEncoding PropertiesFile::readEntries(const std::string& bytes, std::vector<PropertyFileEntry>& entries) {
    const FileEncoding encoding = detectFileEncoding(bytes);
    readLines(decodeFileText(bytes, encoding), entries);
    return encoding;
}

void PropertiesFile::readLines(std::wstring_view text, std::vector<PropertyFileEntry>& entries,
                               std::int64_t linesBefore) {
    // Counted in 64 bits and kept at the largest entry number beyond that:
    // a file of more than 2^31 lines never wraps to negative numbers.
    std::int64_t lineCounter = linesBefore;
    std::int32_t firstLine = 0;
    std::wstring gathered;
    bool previousContinues = false;
    std::size_t position = 0;
    while (position < text.size()) {
        std::size_t end = text.find(L'\n', position);
        const std::size_t next = end == std::wstring_view::npos ? text.size() : end + 1;
        if (end == std::wstring_view::npos) end = text.size();
        else if (end > position && text[end - 1] == L'\r') --end;  // text mode drops CR before LF
        // A NUL ends the line's text. Only this line is searched: a search to the
        // end of the file for every line would make the load quadratic.
        std::wstring_view line = text.substr(position, end - position);
        line = line.substr(0, line.find(L'\0'));
        position = next;
        ++lineCounter;

        line = trimmed(line);
        if (line.empty() || line.front() == L'#') continue;
        const bool continues = line.back() == L'^';
        if (continues) line = trimmed(line.substr(0, line.size() - 1));
        if (!previousContinues)
            firstLine = static_cast<std::int32_t>(std::min<std::int64_t>(lineCounter, INT32_MAX));
        gathered.append(line);
        if (!continues) {
            entries.emplace_back(firstLine, std::move(gathered));
            gathered.clear();
        }
        previousContinues = continues;
    }
    if (previousContinues) entries.emplace_back(firstLine, std::move(gathered));
}

std::wstring PropertiesFile::tooLargeMessage(const std::wstring& name) {
    return L"Configuration file larger than 64 MB (" + platform::decimalText(kMaxFileBytes) + L" bytes): " + name;
}

std::string PropertiesFile::readConfigurationFile(const std::wstring& path) {
    std::string bytes;
    switch (platform::readRegularFile(path, kMaxFileBytes, bytes)) {
        case platform::FileRead::Read:
            break;
        case platform::FileRead::NotOpened:
            throw LauncherError(L"Could not open file " + path);
        case platform::FileRead::TooLarge:
            throw LauncherError(tooLargeMessage(path));
    }
    return bytes;
}

void PropertiesFile::loadConfigurationFile() {
    guarded(L"Error loading properties from configuration file.", Messages::Shown, [&] {
        // A configuration embedded in the program comes first: the file beside
        // it is then neither required nor read, so that a signed program's
        // configuration cannot be replaced by a file put beside it.
        std::string bytes;
        std::optional<std::string> embedded;
        if (platform::programResource(kEmbeddedConfigurationType, kEmbeddedConfigurationName, bytes))
            embedded = std::move(bytes);
        std::optional<std::string> jarRecord;
        if (platform::programResource(kEmbeddedJarType, kEmbeddedJarName, bytes)) jarRecord = std::move(bytes);
        loadProgramConfiguration(embedded, jarRecord);
    });
}

void PropertiesFile::loadProgramConfiguration(const std::optional<std::string>& embedded,
                                              const std::optional<std::string>& jarRecord) {
    guarded(L"Error loading properties from configuration file.", Messages::Shown, [&] {
        const std::wstring& exe = m_properties.getFullPathAndNameOfExe();
        if (jarRecord) {
            // Known before any entry is applied: tovik.main.jar is then refused.
            EmbeddedJar jar;
            if (!EmbeddedJar::read(*jarRecord, jar)) throw LauncherError(L"Invalid or corrupt jarfile " + exe);
            m_properties.setBuiltInJar(jar);
        }
        if (embedded) {
            loadConfiguration(exe + kEmbeddedConfigurationSuffix, *embedded);
            return;
        }
        const std::wstring path = getConfigurationFileName();
        if (jarRecord && !platform::existsLiterally(path)) {
            // The jar says what to run: every setting keeps its default.
            std::vector<PropertyFileEntry> none;
            applyEntries(none);
            return;
        }
        loadConfiguration(path, readConfigurationFile(path));
    });
}

void PropertiesFile::loadConfiguration(const std::wstring& name, std::string bytes) {
    guarded(L"Error loading properties from configuration file.", Messages::Shown, [&] {
        if (bytes.size() > kMaxFileBytes) throw LauncherError(tooLargeMessage(name));
        std::vector<PropertyFileEntry> entries;
        m_properties.setConfigurationFile(name);
        m_properties.setConfigurationFileEncoding(fileEncodingName(readEntries(bytes, entries)));
        bytes.clear();
        bytes.shrink_to_fit();
        applyEntries(entries);
    });
}

void PropertiesFile::applyEntries(std::vector<PropertyFileEntry>& entries) {
    PropertyValueVariables variables(m_properties);
    std::vector<Kind> kinds;
    kinds.reserve(entries.size());
    for (const PropertyFileEntry& entry : entries) kinds.push_back(kindOf(entry.m_text, variables));
    auto runPass = [&](const Pass& pass) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (!takes(pass, kinds[i])) continue;
            processProperty(entries[i]);
            // Substitution may have changed the text (a value that brings in a
            // late reference is taken again after the choice).
            if (kinds[i].variables) kinds[i] = kindOf(entries[i].m_text, variables);
        }
    };
    for (const Pass& pass : kEarlyPasses) runPass(pass);
    if (!m_chooser) throw LauncherError(L"No JVM chooser was given for the configuration load.");
    m_properties.setFoundJvm(m_chooser(m_properties));
    for (const Pass& pass : kLatePasses) runPass(pass);
}

std::wstring PropertiesFile::parsePropertyName(const std::wstring& line) {
    return guarded(L"Error parsing property name in file.", Messages::NotShown,
                   [&] { return std::wstring(splitEntry(line).first); });
}

std::wstring PropertiesFile::parsePropertyValue(const std::wstring& line) {
    return guarded(L"Error parsing property value in file.", Messages::NotShown,
                   [&] { return std::wstring(splitEntry(line).second); });
}

void PropertiesFile::processProperty(PropertyFileEntry& entry) {
    guarded(L"Error processing property.", Messages::NotShown, [&] {
        if (PropertyValueVariables::containsVariables(entry.m_text))
            PropertyValueVariables(m_properties).resolveVariables(entry.m_text);
        if (Properties::isJavaSystemProperty(entry.m_text)) {
            m_properties.addJavaSystemProperty(entry.m_text);
            return;
        }
        // Split in place: only a key's value becomes a text of its own.
        const auto [name, value] = splitEntry(entry.m_text);
        if (const PropertyKey* key = findPropertyKey(name)) key->apply(m_properties, entry, std::wstring(value));
    });
}

}  // namespace tovik
