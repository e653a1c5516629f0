// Finds the program's configuration (embedded in the program by tovik-pack, or
// else the ".lap" file beside it), reads it into entries and applies them in
// six passes, choosing the JVM between the fourth and the fifth.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/FileEncoding.h"
#include "config/Properties.h"
#include "config/PropertyFileEntry.h"

namespace tovik {

class PropertiesFile {
public:
    using JvmChooser = Properties::JvmChooser;

    // The largest ".lap" file that is read (64 MB); a larger one is refused.
    static constexpr std::uint64_t kMaxFileBytes = 64ull << 20;

    // `chooser` chooses the JVM once the early passes have run; only a load
    // that gets that far needs one.
    explicit PropertiesFile(Properties& properties, JvmChooser chooser = nullptr);
    virtual ~PropertiesFile() = default;

    // Loads the embedded configuration when the program carries one, else the
    // ".lap" file beside it (which is then required, unless the program
    // carries its main jar).
    void loadConfigurationFile();
    // The same with what the program carries given: its embedded
    // configuration's bytes and its jar's record (TOVIK_JAR), each when
    // present. A program that carries its jar runs it as its main jar, and
    // without any configuration runs with every setting at its default; a
    // record that cannot be read is "Invalid or corrupt jarfile " and the
    // program's path.
    void loadProgramConfiguration(const std::optional<std::string>& embedded,
                                  const std::optional<std::string>& jarRecord);
    // Loads a configuration from its bytes (at most kMaxFileBytes); `name` is
    // how messages and the record name it.
    void loadConfiguration(const std::wstring& name, std::string bytes);
    const std::wstring& getConfigurationFileName();
    // The file beside the program named as the ".lap" file is: a final ".exe"
    // (any letter case) replaced by `extension`, which any other name gets
    // appended ("Report.exe": "Report.vmoptions"; "report.bin":
    // "report.bin.vmoptions").
    static std::wstring fileNameBeside(const std::wstring& exe, const wchar_t* extension);
    // The bytes of a configuration file as the launcher reads it: a regular
    // file of at most kMaxFileBytes. A file that cannot be opened, or is
    // larger, is refused with the launcher's message (a LauncherError).
    static std::string readConfigurationFile(const std::wstring& path);
    // The message for a configuration larger than kMaxFileBytes.
    static std::wstring tooLargeMessage(const std::wstring& name);
    // Appends one entry per logical line of the file's bytes, in file order,
    // read in the encoding that detectFileEncoding finds; returns it.
    static FileEncoding readEntries(const std::string& bytes, std::vector<PropertyFileEntry>& entries);
    // The same for the file's text once decoded. `linesBefore`: how many lines
    // precede the text (the first line's number is one more).
    static void readLines(std::wstring_view text, std::vector<PropertyFileEntry>& entries,
                          std::int64_t linesBefore = 0);
    // Applies one entry: substitutes its variables, then adds it as a JVM option
    // or hands its value to the key's setter.
    void processProperty(PropertyFileEntry& entry);
    static std::wstring parsePropertyName(const std::wstring& line);
    static std::wstring parsePropertyValue(const std::wstring& line);

    // Applies entries without reading a file: the six passes and the choice.
    void applyEntries(std::vector<PropertyFileEntry>& entries);

private:
    std::wstring m_configurationFileName;
    Properties& m_properties;
    JvmChooser m_chooser;
};

}  // namespace tovik
