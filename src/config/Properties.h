// Every setting of one launch: what start-up learns about the executable and the
// command line, and everything the ".lap" file sets.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "config/EmbeddedJar.h"
#include "config/VmOptionSources.h"
#include "jvm/SelectionCriteria.h"

namespace tovik {

class JVMCandidate;
class PropertyFileEntry;

class Properties {
public:
    // Chooses the JVM for the record once the entries that steer the choice
    // have been applied; the chosen JVM belongs to the caller.
    using JvmChooser = std::function<JVMCandidate*(Properties&)>;

    Properties() = default;
    Properties(const Properties&) = default;
    Properties& operator=(const Properties&) = delete;
    virtual ~Properties() = default;

    // Start-up
    void setFullPathAndNameOfExe(const std::wstring& path);
    void setCallerDir(const std::wstring& dir) { m_callerDir = dir; }
    void setCommandLineArgumentCount(std::int32_t count) { m_commandLineArgumentCount = count; }
    void setCommandLineArgument(const std::wstring& value, std::size_t index);
    void load(const JvmChooser& chooser);

    // Configuration setters
    void setMainClass(const std::wstring& value) { m_mainClass = value; }
    // A jar to run as `java -jar` runs it; a relative path is taken in the
    // application home. Refused, as a configuration error, for a program
    // that carries its jar.
    void setMainJar(const std::wstring& value);
    // The program carries its main jar (where the record says): the main jar
    // is then the program itself. Set before the configuration is applied.
    void setBuiltInJar(const EmbeddedJar& jar);
    const std::optional<EmbeddedJar>& getBuiltInJar() const { return m_builtInJar; }
    void setJavaBundle(const std::wstring& value);
    void setCustomBinJvmDir(const std::wstring& value);
    void setCustomJvmPath(const std::wstring& value);
    void setCustomJavaHomePath(const std::wstring& value);
    void setMinJavaVersion(const std::wstring& value) { m_minJavaVersion = value; }
    void setMaxJavaVersion(const std::wstring& value) { m_maxJavaVersion = value; }
    void setTrapConsoleCtrl(const std::wstring& value) { m_trapConsoleCtrl = value; }
    void setDebugFile(const std::wstring& value) { m_debugFile = value; }
    // Which configuration was read: the ".lap" file's path, or the program's
    // path followed by " (embedded configuration)".
    void setConfigurationFile(const std::wstring& name) { m_configurationFile = name; }
    // The name of the encoding the ".lap" file was read in.
    void setConfigurationFileEncoding(const std::wstring& name) { m_configurationFileEncoding = name; }
    void setWorkingDir(const std::wstring& value) { m_workingDir = value; }
    void setSplashFile(const std::wstring& value) { m_splashFile = value; }
    void setServiceName(const std::wstring& value) { m_serviceName = value; }
    void setServiceDisplayName(const std::wstring& value) { m_serviceDisplayName = value; }
    void setServiceDescription(const std::wstring& value) { m_serviceDescription = value; }
    void setServiceOptionInstall(const std::wstring& value) { m_serviceOptionInstall = value; }
    void setServiceOptionUninstall(const std::wstring& value) { m_serviceOptionUninstall = value; }
    void setServiceOptionStart(const std::wstring& value) { m_serviceOptionStart = value; }
    void setServiceOptionStop(const std::wstring& value) { m_serviceOptionStop = value; }
    void setServiceOptionRestart(const std::wstring& value) { m_serviceOptionRestart = value; }
    void setServiceOptionStatus(const std::wstring& value) { m_serviceOptionStatus = value; }
    // How the console programs install and run the service; read by the
    // service code itself (startup/ServiceSettings).
    void setServiceStart(const std::wstring& value) { m_serviceStart = value; }
    void setServiceAccount(const std::wstring& value) { m_serviceAccount = value; }
    void setServiceStopTimeout(const std::wstring& value) { m_serviceStopTimeout = value; }
    void setServiceRestart(const std::wstring& value) { m_serviceRestart = value; }
    void setServiceLogDir(const std::wstring& value) { m_serviceLogDir = value; }
    void setServiceLogMaxSize(const std::wstring& value) { m_serviceLogMaxSize = value; }
    void setServiceLogKeep(const std::wstring& value) { m_serviceLogKeep = value; }
    void setErrorDefaultText(const std::wstring& value);
    void setErrorShowDetail(bool flag);
    void setMemoryCheckLimits(const std::wstring& value);
    void setSysPropProcessId(const std::wstring& value);
    void addMainArgument(const PropertyFileEntry& entry);
    static bool isJavaSystemProperty(const std::wstring& text);
    void addJavaSystemProperty(const std::wstring& text) { m_javaSystemProperties.push_back(text); }

    // Class path and library path
    void addJarsToClasspath(const std::wstring& directory, bool recursive);
    void addDirectoriesToLibraryPath(const std::wstring& directory, bool recursive);
    static bool isClassPathOption(const std::wstring& option);
    static bool isLibraryPathOption(const std::wstring& option);

    // Heap sizing
    void setMemoryMaxAvailablePercent(const std::wstring& value);
    void setMemoryMaxTotalPercent(const std::wstring& value);
    void setMemoryInitAvailablePercent(const std::wstring& value);
    void setMemoryInitTotalPercent(const std::wstring& value);
    void setMemoryMaxUpperLimit(const std::wstring& value);
    void setMemoryMaxLowerLimit(const std::wstring& value);
    void setMemoryInitUpperLimit(const std::wstring& value);
    void setMemoryInitLowerLimit(const std::wstring& value);
    // Adds -Xmx and -Xms as computed, after the configuration's own options
    // (before the ".vmoptions" files' once they are placed). A computed -Xms
    // above a maximum heap that a later option sets is lowered to it: the
    // JVM refuses an initial heap above the maximum.
    void addHeapSizeOptions();

    // Getters and predicates
    const std::wstring& getFullPathAndNameOfExe() const { return m_fullPathAndNameOfExe; }
    const std::wstring& getSelfHomePath() const { return m_selfHomePath; }
    const std::wstring& getCustomJavaHomePath() const { return m_customJavaHomePath; }
    const std::wstring& getCustomJvmPath() const { return m_customJvmPath; }
    const std::wstring& getCustomBinJvmDir() const { return m_customBinJvmDir; }
    const std::wstring& getJavaBundle() const { return m_javaBundle; }
    const std::wstring& getMainClass() const { return m_mainClass; }
    const std::wstring& getMainJar() const { return m_mainJar; }
    const std::wstring& getMinJavaVersion() const { return m_minJavaVersion; }
    const std::wstring& getMaxJavaVersion() const { return m_maxJavaVersion; }
    // What the JVM choice is asked for, as a plain value.
    SelectionCriteria selectionCriteria() const;
    void setFoundJvm(JVMCandidate* jvm) { m_foundJvm = jvm; }
    JVMCandidate* getFoundJvm() const { return m_foundJvm; }
    std::vector<std::wstring>& getJavaSystemProperties() { return m_javaSystemProperties; }
    const std::vector<std::wstring>& getJavaSystemProperties() const { return m_javaSystemProperties; }
    const std::wstring& getJarsInClasspath() const { return m_jarsInClasspath; }
    const std::wstring& getLibraryPath() const { return m_libraryPath; }
    const std::wstring& getDebugFile() const { return m_debugFile; }
    const std::wstring& getConfigurationFile() const { return m_configurationFile; }
    const std::wstring& getConfigurationFileEncoding() const { return m_configurationFileEncoding; }
    const std::wstring& getWorkingDir() const { return m_workingDir; }
    const std::wstring& getSplashFile() const { return m_splashFile; }
    const std::wstring& getCallerDir() const { return m_callerDir; }
    const std::wstring& getServiceName() const { return m_serviceName; }
    const std::wstring& getServiceDisplayName() const { return m_serviceDisplayName; }
    const std::wstring& getServiceDescription() const { return m_serviceDescription; }
    const std::wstring& getServiceOptionInstall() const { return m_serviceOptionInstall; }
    const std::wstring& getServiceOptionUninstall() const { return m_serviceOptionUninstall; }
    const std::wstring& getServiceOptionStart() const { return m_serviceOptionStart; }
    const std::wstring& getServiceOptionStop() const { return m_serviceOptionStop; }
    const std::wstring& getServiceOptionRestart() const { return m_serviceOptionRestart; }
    const std::wstring& getServiceOptionStatus() const { return m_serviceOptionStatus; }
    const std::wstring& getServiceStart() const { return m_serviceStart; }
    const std::wstring& getServiceAccount() const { return m_serviceAccount; }
    const std::wstring& getServiceStopTimeout() const { return m_serviceStopTimeout; }
    const std::wstring& getServiceRestart() const { return m_serviceRestart; }
    const std::wstring& getServiceLogDir() const { return m_serviceLogDir; }
    const std::wstring& getServiceLogMaxSize() const { return m_serviceLogMaxSize; }
    const std::wstring& getServiceLogKeep() const { return m_serviceLogKeep; }
    const std::wstring& getErrorDefaultText() const { return m_errorDefaultText; }
    bool getErrorShowDetail() const { return m_errorShowDetail; }
    const std::wstring& getTrapConsoleCtrl() const { return m_trapConsoleCtrl; }
    bool isMemoryCheckLimits() const { return m_memoryCheckLimits; }
    bool isTrapConsoleCtrl() const;
    std::int32_t getCommandLineArgumentCount() const { return m_commandLineArgumentCount; }
    const std::vector<std::wstring>& getCommandLineArgumentSlots() const { return m_commandLineArguments; }
    std::int32_t getMemoryMax() const { return m_memoryMax; }
    std::int32_t getMemoryInit() const { return m_memoryInit; }
    std::int32_t getMemoryMaxUpperLimit() const { return m_memoryMaxUpperLimit; }
    std::int32_t getMemoryMaxLowerLimit() const { return m_memoryMaxLowerLimit; }
    std::int32_t getMemoryInitUpperLimit() const { return m_memoryInitUpperLimit; }
    std::int32_t getMemoryInitLowerLimit() const { return m_memoryInitLowerLimit; }
    // The main class as JNI names it (jniClassName). The record itself keeps
    // the name as configured.
    std::wstring getMainClassForJni() const;
    std::vector<std::wstring> getCommandLineArguments() const;
    std::wstring toString() const;

    // The startup cache: tovik.startup.cache (a boolean) and
    // tovik.startup.cache.dir (a folder; relative to the application home).
    void setStartupCache(const std::wstring& value);
    void setStartupCacheDir(const std::wstring& value);
    bool isStartupCache() const { return m_startupCache; }
    const std::wstring& getStartupCacheDir() const { return m_startupCacheDir; }

    // The page where the user can get Java, offered when no JVM is acceptable
    // (tovik.java.download.url): an http or https address, or empty. Any
    // other value is refused with a message.
    void setJavaDownloadUrl(const std::wstring& value);
    const std::wstring& getJavaDownloadUrl() const { return m_javaDownloadUrl; }

    // One instance per user (tovik.single.instance): the instance's name, or
    // empty; and the application's method that takes later starts' arguments
    // (tovik.single.instance.handler, CLASS.METHOD), or empty.
    void setSingleInstance(const std::wstring& value) { m_singleInstance = value; }
    const std::wstring& getSingleInstance() const { return m_singleInstance; }
    void setSingleInstanceHandler(const std::wstring& value) { m_singleInstanceHandler = value; }
    const std::wstring& getSingleInstanceHandler() const { return m_singleInstanceHandler; }

    // The folder of the user's ".vmoptions" file (tovik.vmoptions.user.dir),
    // relative to the application home; an empty value turns the user's file
    // off. Without the key the user's settings folder decides.
    void setVmOptionsUserDir(const std::wstring& value);
    bool isVmOptionsUserDirSet() const { return m_vmOptionsUserDirSet; }
    const std::wstring& getVmOptionsUserDir() const { return m_vmOptionsUserDir; }
    // The JVM options from outside the configuration (JDK_JAVA_OPTIONS, the
    // ".vmoptions" files) and where they stand among its own.
    VmOptionSources& vmOptionSources() { return m_vmOptionSources; }
    const VmOptionSources& vmOptionSources() const { return m_vmOptionSources; }

private:
    void storeArgument(const std::wstring& value, std::size_t index);
    // `visited`: the identities of the folders the scan has entered.
    void addJarsFrom(const std::wstring& directory, bool recursive, std::unordered_set<std::string>& visited);
    void addDirectoriesFrom(const std::wstring& directory, bool recursive, std::unordered_set<std::string>& visited);

    std::wstring m_fullPathAndNameOfExe;
    std::wstring m_selfHomePath;
    std::wstring m_customJavaHomePath;
    std::wstring m_mainClass;
    std::wstring m_mainJar;
    std::optional<EmbeddedJar> m_builtInJar;
    std::wstring m_customJvmPath;
    std::wstring m_customBinJvmDir;
    std::wstring m_javaBundle;
    std::wstring m_errorDefaultText;
    bool m_errorShowDetail = true;
    std::vector<std::wstring> m_javaSystemProperties;
    std::vector<std::wstring> m_commandLineArguments;
    std::wstring m_minJavaVersion;
    std::wstring m_maxJavaVersion;
    std::wstring m_trapConsoleCtrl;
    std::wstring m_jarsInClasspath;
    JVMCandidate* m_foundJvm = nullptr;
    std::wstring m_debugFile;
    std::wstring m_configurationFile;
    std::wstring m_configurationFileEncoding;
    std::wstring m_libraryPath;
    std::wstring m_workingDir;
    std::wstring m_callerDir;
    std::wstring m_serviceName;
    std::wstring m_serviceDisplayName;
    std::wstring m_serviceDescription;
    std::wstring m_serviceOptionInstall;
    std::wstring m_serviceOptionUninstall;
    std::wstring m_serviceOptionStart;
    std::wstring m_serviceOptionStop;
    std::wstring m_serviceOptionRestart;
    std::wstring m_serviceOptionStatus;
    std::wstring m_serviceStart;
    std::wstring m_serviceAccount;
    std::wstring m_serviceStopTimeout;
    std::wstring m_serviceRestart;
    std::wstring m_serviceLogDir;
    std::wstring m_serviceLogMaxSize;
    std::wstring m_serviceLogKeep;
    std::int32_t m_commandLineArgumentCount = 0;
    bool m_memoryCheckLimits = false;
    std::int32_t m_memoryMax = 0;
    std::int32_t m_memoryMaxUpperLimit = 2147483647;
    std::int32_t m_memoryMaxLowerLimit = 0;
    std::int32_t m_memoryInit = 0;
    std::int32_t m_memoryInitUpperLimit = 2147483647;
    std::int32_t m_memoryInitLowerLimit = 0;
    std::wstring m_splashFile;
    // The startup cache.
    bool m_startupCache = false;
    std::wstring m_startupCacheDir;
    std::wstring m_javaDownloadUrl;
    std::wstring m_singleInstance;
    std::wstring m_singleInstanceHandler;
    bool m_vmOptionsUserDirSet = false;
    std::wstring m_vmOptionsUserDir;
    VmOptionSources m_vmOptionSources;
};

// A Java class name as JNI names it: every '.' turned into '/'.
std::wstring jniClassName(std::wstring name);

}  // namespace tovik
