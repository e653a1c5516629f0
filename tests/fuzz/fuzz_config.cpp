// The .lap reader and the key dispatch over any bytes: the entries are read,
// then applied in the six passes with a JVM choice of our own. No input may
// crash, hang, or make the configuration report a failure.
#include <cstdint>
#include <string>
#include <vector>

#include "config/FileEncoding.h"
#include "config/Properties.h"
#include "config/PropertiesFile.h"
#include "config/PropertyValueVariables.h"
#include "FuzzSupport.h"
#include "jvm/JVMCandidate.h"
#include "platform/Files.h"

using namespace tovik;

namespace {

void checkEntries(const std::string& bytes, FileEncoding encoding, const std::vector<PropertyFileEntry>& entries) {
    if (encoding != detectFileEncoding(bytes)) fuzz::finding("the encoding read is not the one detected", L"");
    const bool utf16 = encoding == FileEncoding::Utf16LE || encoding == FileEncoding::Utf16BE;
    // Line feeds: bytes of them, or UTF-16 units of them.
    std::int32_t physicalLines = 1;
    if (utf16) {
        const bool little = encoding == FileEncoding::Utf16LE;
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
            if (bytes[i + (little ? 0 : 1)] == '\n' && bytes[i + (little ? 1 : 0)] == '\0') ++physicalLines;
    } else {
        for (char c : bytes)
            if (c == '\n') ++physicalLines;
    }
    std::int32_t previous = 0;
    for (const PropertyFileEntry& entry : entries) {
        if (entry.m_lineNumber <= previous || entry.m_lineNumber > physicalLines)
            fuzz::finding("line number out of order or range", entry.m_text);
        previous = entry.m_lineNumber;
        if (entry.m_text.find_first_of(std::wstring(L"\n\0", 2)) != std::wstring::npos)
            fuzz::finding("a line feed or NUL in an entry", entry.m_text);
        for (wchar_t c : entry.m_text) {
            const auto code = static_cast<std::uint32_t>(c);
            // Read as Latin-1, each byte is one character.
            if (encoding == FileEncoding::Latin1 && code > 0xFF)
                fuzz::finding("a character beyond one byte", entry.m_text);
            // Decoded from UTF-8 or UTF-16, the text holds characters only.
            if (encoding != FileEncoding::Latin1 && (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)))
                fuzz::finding("a surrogate or a value beyond Unicode", entry.m_text);
        }
        if (!entry.m_text.empty()) {
            const wchar_t first = entry.m_text.front(), last = entry.m_text.back();
            if (first == L' ' || first == L'\t' || last == L' ' || last == L'\t')
                fuzz::finding("an entry that is not trimmed", entry.m_text);
        }
        if (!entry.m_value.empty()) fuzz::finding("a value before the entry was applied", entry.m_value);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::ThrowingErrorSink sink;
    static fuzz::FixedMemory memory;
    static JVMCandidate jvm = [] {
        JVMCandidate candidate;
        // A home that itself looks like a reference: it must be inserted as it is.
        candidate.setJavaHomePath(L"/nonexistent/java/${SELF_HOME}");
        return candidate;
    }();

    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::vector<PropertyFileEntry> entries;
    const FileEncoding encoding = PropertiesFile::readEntries(bytes, entries);
    checkEntries(bytes, encoding, entries);

    Properties properties;
    properties.setFullPathAndNameOfExe(L"/nonexistent/app/bin/demo.exe");
    properties.setCallerDir(L"/nonexistent/caller");
    properties.setCommandLineArgumentCount(1);
    properties.setCommandLineArgument(L"cli", 0);

    // Recursive folder scans of a real folder ("/") would take the whole run;
    // they are not what this target is about.
    const PropertyValueVariables variables(properties);
    std::vector<PropertyFileEntry> applied;
    for (PropertyFileEntry& entry : entries) {
        std::wstring resolved = entry.m_text;
        variables.resolveVariables(resolved);
        if (resolved.find(L"recursive") == std::wstring::npos) applied.push_back(std::move(entry));
    }

    int choices = 0;
    try {
        PropertiesFile(properties, [&](Properties&) {
            ++choices;
            return &jvm;
        }).applyEntries(applied);
    } catch (const ProcessExit&) {
        fuzz::finding("configuration reported a failure", sink.lastText);
    }
    resetGlobalErrorSettings();

    if (choices != 1 || properties.getFoundJvm() != &jvm) fuzz::finding("the JVM choice did not run once", L"");
    if (properties.getCommandLineArgumentSlots().empty() || properties.getCommandLineArgumentSlots()[0] != L"cli")
        fuzz::finding("the command-line argument was overwritten", properties.toString());
    for (const std::wstring* list : {&properties.getJarsInClasspath(), &properties.getLibraryPath()})
        if (!list->empty() && list->front() != platform::kPathListSeparator)
            fuzz::finding("a path list that does not begin with the separator", *list);
    for (const std::wstring& option : properties.getJavaSystemProperties())
        if (option.empty() || option.front() != L'-') fuzz::finding("an option without a dash", option);
    (void)properties.toString();
    (void)properties.getCommandLineArguments();
    return 0;
}
