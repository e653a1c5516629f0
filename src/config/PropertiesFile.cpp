#include "config/PropertiesFile.h"

#include <string_view>

#include "config/Properties.h"
#include "config/PropertiesCustom.h"
#include "config/PropertyKeys.h"
#include "config/PropertyValueVariables.h"
#include "base/TextReaders.h"
#include "platform/platform.h"
#include "base/Guard.h"
#include "base/LauncherError.h"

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

bool takes(const Pass& pass, const std::wstring& text, const PropertyValueVariables& variables) {
    if (PropertiesCustom::isCustom(text) != pass.custom) return false;
    const bool hasVariables = PropertyValueVariables::containsVariables(text);
    if (pass.late) return hasVariables && variables.containsLateVariables(text);
    if (hasVariables != pass.variables) return false;
    return !hasVariables || !variables.containsLateVariables(text);
}

}  // namespace

PropertiesFile::PropertiesFile(Properties& properties, JvmChooser chooser)
    : m_properties(properties), m_chooser(std::move(chooser)) {}

const std::wstring& PropertiesFile::getConfigurationFileName() {
    return guarded(L"Error getting configuration file name.", Messages::NotShown, [&]() -> const std::wstring& {
        const std::wstring& exe = m_properties.getFullPathAndNameOfExe();
        const std::size_t dot = exe.rfind(L'.');
        std::wstring extension;
        if (dot != std::wstring::npos && dot != 0) extension = toUpperAscii(exe.substr(dot));
        if (extension == L".EXE") m_configurationFileName = exe.substr(0, dot) + L".lap";
        else m_configurationFileName = exe + L".lap";
        return m_configurationFileName;
    });
}

void PropertiesFile::readEntries(const std::string& bytes, std::vector<PropertyFileEntry>& entries) {
    std::int32_t lineCounter = 0;
    std::int32_t firstLine = 0;
    std::wstring gathered;
    bool previousContinues = false;
    std::size_t position = 0;
    while (position < bytes.size()) {
        std::size_t end = bytes.find('\n', position);
        const std::size_t next = end == std::string::npos ? bytes.size() : end + 1;
        if (end == std::string::npos) end = bytes.size();
        else if (end > position && bytes[end - 1] == '\r') --end;  // text mode drops CR before LF
        // A NUL ends the line's text. Only this line is searched: a search to the
        // end of the file for every line would make the load quadratic.
        const std::size_t nul = std::string_view(bytes).substr(position, end - position).find('\0');
        if (nul != std::string_view::npos) end = position + nul;
        std::wstring text;
        text.reserve(end - position);
        for (std::size_t i = position; i < end; ++i) text += static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]));
        position = next;
        ++lineCounter;

        trim(text);
        if (text.empty() || text[0] == L'#') continue;
        const bool continues = text.back() == L'^';
        if (continues) {
            text.pop_back();
            trim(text);
        }
        if (!previousContinues) firstLine = lineCounter;
        gathered += text;
        if (!continues) {
            entries.emplace_back(firstLine, std::move(gathered));
            gathered.clear();
        }
        previousContinues = continues;
    }
    if (previousContinues) entries.emplace_back(firstLine, std::move(gathered));
}

void PropertiesFile::loadConfigurationFile() {
    guarded(L"Error loading properties from configuration file.", Messages::Shown, [&] {
        const std::wstring path = getConfigurationFileName();
        std::string bytes;
        if (!platform::readFileBytes(path, bytes)) throw LauncherError(L"Could not open file " + path);
        std::vector<PropertyFileEntry> entries;
        readEntries(bytes, entries);
        bytes.clear();
        bytes.shrink_to_fit();
        applyEntries(entries);
    });
}

void PropertiesFile::applyEntries(std::vector<PropertyFileEntry>& entries) {
    PropertyValueVariables variables(m_properties);
    for (const Pass& pass : kEarlyPasses)
        for (PropertyFileEntry& entry : entries)
            if (takes(pass, entry.m_text, variables)) processProperty(entry);
    if (!m_chooser) throw LauncherError(L"No JVM chooser was given for the configuration load.");
    m_properties.setFoundJvm(m_chooser(m_properties));
    for (const Pass& pass : kLatePasses)
        for (PropertyFileEntry& entry : entries)
            if (takes(pass, entry.m_text, variables)) processProperty(entry);
}

std::wstring PropertiesFile::parsePropertyName(const std::wstring& line) {
    return guarded(L"Error parsing property name in file.", Messages::NotShown, [&] {
        std::wstring name = line.substr(0, line.find(L'='));
        return trim(name);
    });
}

std::wstring PropertiesFile::parsePropertyValue(const std::wstring& line) {
    return guarded(L"Error parsing property value in file.", Messages::NotShown, [&] {
        const std::size_t equals = line.find(L'=');
        std::wstring value = equals == std::wstring::npos ? std::wstring() : line.substr(equals + 1);
        return trim(value);
    });
}

void PropertiesFile::processProperty(PropertyFileEntry& entry) {
    guarded(L"Error processing property.", Messages::NotShown, [&] {
        PropertyValueVariables(m_properties).resolveVariables(entry.m_text);
        if (Properties::isJavaSystemProperty(entry.m_text)) {
            m_properties.addJavaSystemProperty(entry.m_text);
            return;
        }
        const std::wstring name = parsePropertyName(entry.m_text);
        const std::wstring value = parsePropertyValue(entry.m_text);
        if (const PropertyKey* key = findPropertyKey(name)) key->apply(m_properties, entry, value);
    });
}

}  // namespace tovik
