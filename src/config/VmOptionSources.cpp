/*
 * Reads the JVM options from JDK_JAVA_OPTIONS and from the two ".vmoptions" files into the
 * VmOptionSources record held by Properties, then splices them into the JVM option list.
 * readVmOptionSources must run before placeVmOptionSources, which uses the record's option
 * vectors. The placed flag makes the splice happen once. debugLines reports what reading left
 * behind for each source.
 */
#include "config/VmOptionSources.h"

#include <iterator>
#include <string_view>
#include <utility>

#include "base/Guard.h"
#include "base/PathText.h"
#include "config/JdkJavaOptions.h"
#include "config/Properties.h"
#include "config/PropertiesFile.h"
#include "config/VmOptionsFile.h"
#include "jvm/JVMCandidate.h"
#include "jvm/JavaRuntimeFiles.h"
#include "jvm/JvmVersion.h"
#include "platform/VmOptionFiles.h"
#include "platform/Console.h"
#include "platform/Files.h"
#include "platform/Process.h"

namespace tovik {
namespace {

// Names the installation's file beside the program, and its length is stripped when the program's
// folder name is derived.
constexpr const wchar_t* kExtension = L".vmoptions";

// The options in one line of the debug log.
std::wstring joined(const std::vector<std::wstring>& options) {
    std::wstring text;
    for (const std::wstring& option : options) {
        if (!text.empty()) text += L' ';
        text += option;
    }
    return text;
}

// The JVM's version when it is known to be Java 8 or older (a release file or
// the registry says so); empty otherwise.
std::wstring oldJvmVersion(const Properties& properties) {
    const JVMCandidate* jvm = properties.getFoundJvm();
    if (!jvm) return std::wstring();
    std::wstring home = jvm->getJavaHomePath();
    if (home.empty()) home = javaruntime::homeOfJvmLibrary(jvm->getJvmPath());
    const JvmVersion version = JvmVersion::of(*jvm, home);
    // A feature number of 0 or less is not treated as old, so the variable is then read. For Java
    // 8 this returns its version text; for Java 11 it returns an empty string.
    return version.feature() > 0 && version.feature() <= 8 ? version.text() : std::wstring();
}

void readEnvironment(const Properties& properties, const VmOptionReading& reading, VmOptionSource& source) {
    source.name = kJdkJavaOptionsVariable;
    std::wstring value;
    if (!platform::getEnvironment(kJdkJavaOptionsVariable, value)) {
        source.notRead = L"not set";
        return;
    }
    const std::wstring old = oldJvmVersion(properties);
    if (!old.empty()) {
        source.notRead = L"not read: the JVM is Java " + old + L", and Java 9 and later read it";
        return;
    }
    // As `java` does: the note first, then what is wrong with the value.
    if (reading.note) platform::writeLine(platform::StandardStream::Error, jdkJavaOptionsNote(value));
    source.options = parseJdkJavaOptions(value);
    source.read = true;
}

void readFile(const Properties& properties, const std::wstring& path, VmOptionSource& source) {
    source.name = path;
    source.read = readVmOptionsFile(path, properties, source.options);
    // Any false result from readVmOptionsFile is logged as missing.
    if (!source.read) source.notRead = L"missing";
}

// The file's name without its folder.
std::wstring fileNameOf(const std::wstring& path) {
    // Both the platform separator and '/' count, so "d/app.vmoptions" gives "app.vmoptions"; a
    // path with neither is returned whole.
    const std::size_t last = path.find_last_of(std::wstring(1, platform::kDirSeparator) + L"/");
    return last == std::wstring::npos ? path : path.substr(last + 1);
}

}  // namespace

std::vector<std::wstring> VmOptionSources::debugLines() const {
    std::vector<std::wstring> lines;
    auto describe = [&](const wchar_t* what, const VmOptionSource& source) {
        std::wstring line = std::wstring(L"JVM options, ") + what;
        // The environment source's name would repeat its label, so only file paths are added, as
        // in "JVM options, the installation's file d/app.vmoptions: missing".
        if (!source.name.empty() && source.name != kJdkJavaOptionsVariable) line += L" " + source.name;
        if (source.read) line += L": read: " + joined(source.options);
        else line += L": " + source.notRead;
        lines.push_back(std::move(line));
    };
    describe(L"JDK_JAVA_OPTIONS", environment);
    describe(L"the installation's file", installation);
    describe(L"the user's file", user);
    return lines;
}

std::wstring userVmOptionsFolder(const Properties& properties, const std::wstring& installationFile) {
    // A configured folder is returned as given, even when empty, so an empty
    // tovik.vmoptions.user.dir never falls back to the settings folder.
    if (properties.isVmOptionsUserDirSet()) return properties.getVmOptionsUserDir();
    const std::wstring settings = platform::userSettingsFolder();
    if (settings.empty()) return std::wstring();
    // The program's name: the file's without ".vmoptions".
    std::wstring program = fileNameOf(installationFile);
    const std::size_t extension = std::wstring_view(kExtension).size();
    // Only the length of ".vmoptions" (10) is removed, without checking the text: "app.vmoptions"
    // (13 characters) gives "app". A name of 10 characters or fewer gives an empty program, which
    // leaves only the settings folder with a separator.
    program.resize(program.size() > extension ? program.size() - extension : 0);
    return withSeparator(settings) + program;
}

void readVmOptionSources(Properties& properties, const VmOptionReading& reading) {
    guarded(nullptr, Messages::Shown, [&] {
        VmOptionSources& sources = properties.vmOptionSources();
        readEnvironment(properties, reading, sources.environment);

        const std::wstring installation =
            PropertiesFile::fileNameBeside(properties.getFullPathAndNameOfExe(), kExtension);
        readFile(properties, installation, sources.installation);

        if (!reading.userFile) {
            sources.user.notRead = L"not read by a service";
            return;
        }
        const std::wstring folder = userVmOptionsFolder(properties, installation);
        if (folder.empty()) {
            sources.user.notRead = properties.isVmOptionsUserDirSet()
                                       ? L"off: tovik.vmoptions.user.dir is empty"
                                       : L"off: the system names no settings folder for the user";
            return;
        }
        // The user's file has the installation file's own name inside the user's folder; with '/'
        // as separator, settings folder S gives S/app/app.vmoptions.
        sources.userFile = withSeparator(folder) + fileNameOf(installation);
        readFile(properties, sources.userFile, sources.user);
        // The property is added even when readFile found the file missing.
        properties.addJavaSystemProperty(L"-D" + std::wstring(kUserVmOptionsProperty) + L"=" + sources.userFile);
    });
}

void placeVmOptionSources(Properties& properties) {
    VmOptionSources& sources = properties.vmOptionSources();
    // A second call returns here; otherwise the sources' options would be inserted around the list
    // again.
    if (sources.placed) return;
    sources.placed = true;
    std::vector<std::wstring>& list = properties.getJavaSystemProperties();
    std::vector<std::wstring> all = sources.environment.options;
    all.insert(all.end(), std::make_move_iterator(list.begin()), std::make_move_iterator(list.end()));
    // Example: 2 environment options and 5 of the configuration's own give heapOptionsAt 7. Then 3
    // installation options and 1 user option make a list of 11.
    sources.heapOptionsAt = all.size();
    all.insert(all.end(), sources.installation.options.begin(), sources.installation.options.end());
    all.insert(all.end(), sources.user.options.begin(), sources.user.options.end());
    list.swap(all);
}

}  // namespace tovik
