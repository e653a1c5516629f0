#include "config/Properties.h"

#include "base/ErrorReporter.h"
#include "base/Guard.h"
#include "base/LauncherError.h"
#include "base/PathText.h"
#include "base/TextReaders.h"
#include "config/PropertiesFile.h"
#include "config/PropertyFileEntry.h"
#include "platform/DecimalText.h"
#include "platform/Files.h"
#include "platform/Process.h"

namespace tovik {
namespace {

// An http or https address with a host, in one piece: what a browser is
// given, never a file, a program or another scheme's handler.
bool isWebAddress(const std::wstring& value) {
    const std::wstring lower = toLowerAscii(value);
    std::size_t host = 0;
    if (startsWith(lower, L"http://")) host = 7;
    else if (startsWith(lower, L"https://")) host = 8;
    else return false;
    if (host >= value.size() || value[host] == L'/') return false;
    for (wchar_t c : value)
        if (c <= 0x20 || c == 0x7F || c == L'"' || c == L'<' || c == L'>' || c == L'\\') return false;
    return true;
}

// The folder of the application home that holds the Java runtime shipped
// with the application (the layout of a runtime installed beside the
// program by its installer).
constexpr wchar_t kApplicationRuntimeFolder[] = L"runtime";

}  // namespace

void Properties::setFullPathAndNameOfExe(const std::wstring& path) {
    m_fullPathAndNameOfExe = path;
    const std::size_t last = path.rfind(platform::kDirSeparator);
    if (last == std::wstring::npos) return;
    m_selfHomePath = path.substr(0, last);
    // An executable in a folder named exactly "bin" belongs to the folder above.
    const std::size_t parent = m_selfHomePath.rfind(platform::kDirSeparator);
    if (parent != std::wstring::npos && m_selfHomePath.compare(parent, std::wstring::npos, std::wstring(1, platform::kDirSeparator) + L"bin") == 0)
        m_selfHomePath.erase(parent);
}

void Properties::storeArgument(const std::wstring& value, std::size_t index) {
    if (m_commandLineArguments.size() < index + 1) m_commandLineArguments.resize(index + 1);
    m_commandLineArguments[index] = value;
}

void Properties::setCommandLineArgument(const std::wstring& value, std::size_t index) { storeArgument(value, index); }

void Properties::addMainArgument(const PropertyFileEntry& entry) {
    const long long slot = static_cast<long long>(m_commandLineArgumentCount) + entry.m_lineNumber;
    if (slot < 0) return;
    storeArgument(entry.m_value, static_cast<std::size_t>(slot));
}

void Properties::load(const JvmChooser& chooser) {
    guarded(L"Error loading properties.", Messages::NotShown, [&] {
        PropertiesFile file(*this, chooser);
        file.loadConfigurationFile();
    });
}

void Properties::setMainJar(const std::wstring& value) {
    // Its own guard: the refusal is a configuration error the user must read.
    guarded(nullptr, Messages::Shown, [&] {
        if (m_builtInJar)
            throw LauncherError(L"tovik.main.jar is set in the configuration of " + m_fullPathAndNameOfExe +
                                L", whose main jar is built into the program: remove tovik.main.jar (or pack the "
                                L"program with --no-jar to run a jar beside it)");
        m_mainJar = resolvedAgainst(m_selfHomePath, value);
    });
}

void Properties::setBuiltInJar(const EmbeddedJar& jar) {
    m_builtInJar = jar;
    m_mainJar = m_fullPathAndNameOfExe;
}

void Properties::setJavaBundle(const std::wstring& value) {
    m_javaBundle = toLowerAscii(value);
    if (m_javaBundle == L"sdk") m_javaBundle = L"require_sdk";
    else if (m_javaBundle == L"jre") m_javaBundle = L"require_jre";
}

void Properties::setCustomBinJvmDir(const std::wstring& value) {
    m_customBinJvmDir = toLowerAscii(value);
    if (m_customBinJvmDir == L"client") m_customBinJvmDir = L"require_client";
    else if (m_customBinJvmDir == L"server") m_customBinJvmDir = L"require_server";
}

void Properties::setCustomJvmPath(const std::wstring& value) {
    // A relative path is taken against the application home here: handed to
    // the system's loader as written, it would be looked for in the system's
    // folders, or below a working folder set later. Kept in lower case where
    // file names ignore case; elsewhere lowering it would name another file.
    const std::wstring path = resolvedAgainst(m_selfHomePath, value);
    if (platform::pathExists(path)) m_customJvmPath = platform::kPathsIgnoreCase ? toLowerAscii(path) : path;
}

void Properties::setCustomJavaHomePath(const std::wstring& value) {
    const std::wstring path = resolvedAgainst(m_selfHomePath, value);
    if (platform::pathExists(path)) m_customJavaHomePath = path;
}

void Properties::setErrorDefaultText(const std::wstring& value) {
    m_errorDefaultText = value;
    setGlobalErrorDefaultText(value);
}

void Properties::setErrorShowDetail(bool flag) {
    m_errorShowDetail = flag;
    setGlobalErrorShowDetail(flag);
}

void Properties::setMemoryCheckLimits(const std::wstring& value) { m_memoryCheckLimits = toBool(value); }

void Properties::setSysPropProcessId(const std::wstring& value) {
    if (toBool(value)) m_javaSystemProperties.push_back(L"-Dprocess.id=" + platform::decimalText(platform::processId()));
}

bool Properties::isJavaSystemProperty(const std::wstring& text) { return !text.empty() && text[0] == L'-'; }

SelectionCriteria Properties::selectionCriteria() const {
    const std::wstring runtime =
        m_selfHomePath.empty() ? std::wstring() : withSeparator(m_selfHomePath) + kApplicationRuntimeFolder;
    return {m_customJvmPath,  m_customJavaHomePath, m_customBinJvmDir, m_javaBundle,
            m_minJavaVersion, m_maxJavaVersion,     runtime};
}

bool Properties::isTrapConsoleCtrl() const { return toBool(m_trapConsoleCtrl); }

std::wstring Properties::getMainClassForJni() const { return jniClassName(m_mainClass); }

std::wstring jniClassName(std::wstring name) {
    for (wchar_t& c : name)
        if (c == L'.') c = L'/';
    return name;
}

std::vector<std::wstring> Properties::getCommandLineArguments() const {
    std::vector<std::wstring> arguments;
    for (const std::wstring& slot : m_commandLineArguments)
        if (!slot.empty()) arguments.push_back(slot);
    return arguments;
}

void Properties::setStartupCache(const std::wstring& value) { m_startupCache = toBool(value); }

void Properties::setJavaDownloadUrl(const std::wstring& value) {
    // Its own guard: the refusal is a configuration error the user must read.
    guarded(nullptr, Messages::Shown, [&] {
        if (!value.empty() && !isWebAddress(value))
            throw LauncherError(L"tovik.java.download.url must be an http or https address: " + value);
        m_javaDownloadUrl = value;
        setGlobalJavaDownloadUrl(value);
    });
}

void Properties::setVmOptionsUserDir(const std::wstring& value) {
    m_vmOptionsUserDirSet = true;
    m_vmOptionsUserDir = value.empty() ? value : resolvedAgainst(m_selfHomePath, value);
}

void Properties::setStartupCacheDir(const std::wstring& value) {
    m_startupCacheDir = resolvedAgainst(m_selfHomePath, value);
}

std::wstring Properties::toString() const {
    std::wstring dump;
    dump += L"m_fullPathAndNameOfExe=" + m_fullPathAndNameOfExe;
    dump += L",m_selfHomePath=" + m_selfHomePath;
    dump += L",m_customJavaHomePath=" + m_customJavaHomePath;
    dump += L",m_customBinJvmDir=" + m_customBinJvmDir;
    dump += L",m_mainClass=" + m_mainClass;
    dump += L",m_mainJar=" + m_mainJar;
    if (m_builtInJar)
        dump += L",m_mainJarBuiltIn=" + platform::decimalText(m_builtInJar->length()) + L" bytes at offset " +
                platform::decimalText(m_builtInJar->offset()) + L" of the program";
    dump += L",m_customJvmPath=" + m_customJvmPath;
    dump += L",m_minJavaVersion=" + m_minJavaVersion;
    dump += L",m_maxJavaVersion=" + m_maxJavaVersion;
    dump += L",m_trapConsoleCtrl=" + m_trapConsoleCtrl;
    dump += L",m_jarsInClasspath=" + m_jarsInClasspath;
    dump += L",m_libraryPath=" + m_libraryPath;
    dump += L",m_debugFile=" + m_debugFile;
    dump += L",m_callerDir=" + m_callerDir;
    // Once a configuration has been read: which one (the file, or the one
    // embedded in the program) and the encoding it was read in.
    if (!m_configurationFile.empty()) dump += L",m_configurationFile=" + m_configurationFile;
    if (!m_configurationFileEncoding.empty()) dump += L",m_configurationFileEncoding=" + m_configurationFileEncoding;
    if (!m_singleInstance.empty()) dump += L",m_singleInstance=" + m_singleInstance;
    if (!m_singleInstanceHandler.empty()) dump += L",m_singleInstanceHandler=" + m_singleInstanceHandler;
    for (std::size_t i = 0; i < m_javaSystemProperties.size(); ++i)
        dump += L",m_javaSystemProperties[" + platform::decimalText(i) + L"]=" + m_javaSystemProperties[i];
    for (std::size_t i = 0; i < m_commandLineArguments.size(); ++i)
        dump += L",m_commandLineArguments[" + platform::decimalText(i) + L"]=" + m_commandLineArguments[i];
    return dump;
}

}  // namespace tovik
