#include "jar/MainJar.h"

#include "base/LauncherError.h"
#include "base/Utf8Text.h"
#include "jar/JarFile.h"
#include "jar/JarFileManifest.h"
#include "platform/Files.h"

namespace tovik {
namespace {

// A manifest is small text; a splash image a picture. Anything beyond these is
// not read.
constexpr std::size_t kManifestLimit = 16000000;  // as the JDK reads manifests
constexpr std::size_t kSplashLimit = 64u << 20;

std::wstring attribute(const JarManifest& manifest, const char* name) {
    const std::string* value = manifest.mainAttribute(name);
    return value ? wideFromUtf8(*value) : std::wstring();
}

}  // namespace

MainJar MainJar::read(const std::wstring& path, bool needsMainClass) { return readFrom(path, std::nullopt, needsMainClass); }

MainJar MainJar::readBuiltIn(const std::wstring& programPath, const JarSpan& span, bool needsMainClass) {
    return readFrom(programPath, span, needsMainClass);
}

std::unique_ptr<JarFile> MainJar::openJar(std::wstring& error) const {
    return m_span ? JarFile::openSpan(m_path, *m_span, error) : JarFile::open(m_path, error);
}

MainJar MainJar::readFrom(const std::wstring& path, const std::optional<JarSpan>& span, bool needsMainClass) {
    MainJar jar;
    jar.m_path = path;
    jar.m_span = span;
    // A file that opens but is no zip is a corrupt jar, as `java` says.
    if (!platform::RandomAccessFile().open(path)) throw LauncherError(L"Unable to access jarfile " + path);
    std::wstring error;
    std::unique_ptr<JarFile> file = jar.openJar(error);
    if (!file) throw LauncherError(L"Invalid or corrupt jarfile " + path);
    // The JVM reads a built-in jar from the program's file as a whole: it
    // finds the jar only when the jar's end record lies near the file's end.
    if (span && !file->endRecordNearFileEnd()) throw LauncherError(L"Invalid or corrupt jarfile " + path);
    JarManifest manifest;
    if (!readJarManifest(*file, kManifestLimit, manifest)) throw LauncherError(L"Invalid or corrupt jarfile " + path);
    if (const std::string* mainClass = manifest.mainAttribute("Main-Class"))
        jar.m_mainClass = wideFromUtf8(trimAttributeValue(*mainClass));
    if (needsMainClass && jar.m_mainClass.empty()) throw LauncherError(L"no main manifest attribute, in " + path);
    jar.m_addOpens = attribute(manifest, "Add-Opens");
    jar.m_addExports = attribute(manifest, "Add-Exports");
    jar.m_hasEnableNativeAccess = manifest.mainAttribute("Enable-Native-Access") != nullptr;
    jar.m_enableNativeAccess = attribute(manifest, "Enable-Native-Access");
    jar.m_launcherAgentClass = attribute(manifest, "Launcher-Agent-Class");
    if (const std::string* image = manifest.mainAttribute("SplashScreen-Image"))
        jar.m_splashImageEntry = trimAttributeValue(*image);
    return jar;
}

bool MainJar::readSplashImage(std::string& bytes) const {
    if (m_splashImageEntry.empty()) return false;
    std::wstring error;
    std::unique_ptr<JarFile> file = openJar(error);
    return file && file->readEntry(m_splashImageEntry, bytes, error, kSplashLimit);
}

}  // namespace tovik
