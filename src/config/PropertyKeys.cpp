/*
 * Maps each launcher key name to the Properties call that applies its value. findPropertyKey walks
 * one fixed table and returns the first entry whose name matches. Its apply pointer is then called
 * with the Properties being filled, the entry being processed and the entry's value. The begin and
 * end functions expose the same table, in the same order, to code that lists every key.
 */
#include "config/PropertyKeys.h"

#include <iterator>

#include "config/Properties.h"
#include "config/PropertyFileEntry.h"
#include "base/TextReaders.h"

namespace tovik {
namespace {

using P = Properties;
using E = PropertyFileEntry;
using V = const std::wstring&;

using namespace std::literals;

// Each lambda captures nothing, so it converts to the plain function pointer that
// PropertyKey::apply holds. Most pass the value text straight to one setter.
// tovik.error.show.detail converts the value with toBool first. Each pair of classpath or library
// path keys differs only in the recursive flag it passes. tovik.main.argument also stores the
// value in the entry before handing over the whole entry, so addMainArgument gets the value
// together with the entry's line number.
const PropertyKey kKeys[] = {
    {L"tovik.main.class"sv, [](P& p, E&, V v) { p.setMainClass(v); }},
    {L"tovik.java.bundle"sv, [](P& p, E&, V v) { p.setJavaBundle(v); }},
    {L"tovik.bin.jvm.dir"sv, [](P& p, E&, V v) { p.setCustomBinJvmDir(v); }},
    {L"tovik.jvm.path"sv, [](P& p, E&, V v) { p.setCustomJvmPath(v); }},
    {L"tovik.java.home.path"sv, [](P& p, E&, V v) { p.setCustomJavaHomePath(v); }},
    {L"tovik.min.java.version"sv, [](P& p, E&, V v) { p.setMinJavaVersion(v); }},
    {L"tovik.max.java.version"sv, [](P& p, E&, V v) { p.setMaxJavaVersion(v); }},
    {L"tovik.trap.console.ctrl"sv, [](P& p, E&, V v) { p.setTrapConsoleCtrl(v); }},
    {L"tovik.classpath.jars.dir"sv, [](P& p, E&, V v) { p.addJarsToClasspath(v, false); }},
    {L"tovik.classpath.jars.dir.recursive"sv, [](P& p, E&, V v) { p.addJarsToClasspath(v, true); }},
    {L"tovik.debug.file"sv, [](P& p, E&, V v) { p.setDebugFile(v); }},
    {L"tovik.library.path.dir"sv, [](P& p, E&, V v) { p.addDirectoriesToLibraryPath(v, false); }},
    {L"tovik.library.path.dir.recursive"sv, [](P& p, E&, V v) { p.addDirectoriesToLibraryPath(v, true); }},
    {L"tovik.working.dir"sv, [](P& p, E&, V v) { p.setWorkingDir(v); }},
    {L"tovik.service.name"sv, [](P& p, E&, V v) { p.setServiceName(v); }},
    {L"tovik.service.display.name"sv, [](P& p, E&, V v) { p.setServiceDisplayName(v); }},
    {L"tovik.service.description"sv, [](P& p, E&, V v) { p.setServiceDescription(v); }},
    {L"tovik.service.option.install"sv, [](P& p, E&, V v) { p.setServiceOptionInstall(v); }},
    {L"tovik.service.option.uninstall"sv, [](P& p, E&, V v) { p.setServiceOptionUninstall(v); }},
    {L"tovik.service.option.start"sv, [](P& p, E&, V v) { p.setServiceOptionStart(v); }},
    {L"tovik.service.option.stop"sv, [](P& p, E&, V v) { p.setServiceOptionStop(v); }},
    {L"tovik.service.option.restart"sv, [](P& p, E&, V v) { p.setServiceOptionRestart(v); }},
    {L"tovik.service.option.status"sv, [](P& p, E&, V v) { p.setServiceOptionStatus(v); }},
    {L"tovik.main.argument"sv, [](P& p, E& e, V v) { e.m_value = v; p.addMainArgument(e); }},
    {L"tovik.sysprop.process.id"sv, [](P& p, E&, V v) { p.setSysPropProcessId(v); }},
    {L"tovik.splash"sv, [](P& p, E&, V v) { p.setSplashFile(v); }},
    {L"tovik.memory.check.limits"sv, [](P& p, E&, V v) { p.setMemoryCheckLimits(v); }},
    {L"tovik.memory.max.available.percent"sv, [](P& p, E&, V v) { p.setMemoryMaxAvailablePercent(v); }},
    {L"tovik.memory.init.available.percent"sv, [](P& p, E&, V v) { p.setMemoryInitAvailablePercent(v); }},
    {L"tovik.memory.max.total.percent"sv, [](P& p, E&, V v) { p.setMemoryMaxTotalPercent(v); }},
    {L"tovik.memory.init.total.percent"sv, [](P& p, E&, V v) { p.setMemoryInitTotalPercent(v); }},
    {L"tovik.memory.max.upper.limit"sv, [](P& p, E&, V v) { p.setMemoryMaxUpperLimit(v); }},
    {L"tovik.memory.init.upper.limit"sv, [](P& p, E&, V v) { p.setMemoryInitUpperLimit(v); }},
    {L"tovik.memory.max.lower.limit"sv, [](P& p, E&, V v) { p.setMemoryMaxLowerLimit(v); }},
    {L"tovik.memory.init.lower.limit"sv, [](P& p, E&, V v) { p.setMemoryInitLowerLimit(v); }},
    {L"tovik.error.default.text"sv, [](P& p, E&, V v) { p.setErrorDefaultText(v); }},
    {L"tovik.error.show.detail"sv, [](P& p, E&, V v) { p.setErrorShowDetail(toBool(v)); }},
    {L"tovik.main.jar"sv, [](P& p, E&, V v) { p.setMainJar(v); }},
    {L"tovik.service.start"sv, [](P& p, E&, V v) { p.setServiceStart(v); }},
    {L"tovik.service.account"sv, [](P& p, E&, V v) { p.setServiceAccount(v); }},
    {L"tovik.service.stop.timeout"sv, [](P& p, E&, V v) { p.setServiceStopTimeout(v); }},
    {L"tovik.service.restart"sv, [](P& p, E&, V v) { p.setServiceRestart(v); }},
    {L"tovik.service.log.dir"sv, [](P& p, E&, V v) { p.setServiceLogDir(v); }},
    {L"tovik.service.log.max.size"sv, [](P& p, E&, V v) { p.setServiceLogMaxSize(v); }},
    {L"tovik.service.log.keep"sv, [](P& p, E&, V v) { p.setServiceLogKeep(v); }},
    // The startup cache.
    {L"tovik.startup.cache"sv, [](P& p, E&, V v) { p.setStartupCache(v); }},
    {L"tovik.startup.cache.dir"sv, [](P& p, E&, V v) { p.setStartupCacheDir(v); }},
    // What a failed JVM choice offers.
    {L"tovik.java.download.url"sv, [](P& p, E&, V v) { p.setJavaDownloadUrl(v); }},
    // One instance per user.
    {L"tovik.single.instance"sv, [](P& p, E&, V v) { p.setSingleInstance(v); }},
    {L"tovik.single.instance.handler"sv, [](P& p, E&, V v) { p.setSingleInstanceHandler(v); }},
    // The user's .vmoptions file.
    {L"tovik.vmoptions.user.dir"sv, [](P& p, E&, V v) { p.setVmOptionsUserDir(v); }},
};

}  // namespace

// A name shorter than six characters, or one not starting with 't', returns null without touching
// the table: "Xmx" (three characters) and "java.home" (starting with 'j') stop here. Passing this
// test proves little, since only the first character is checked; "tovik.splash" is still compared
// against the table and matches its 26th entry.
const PropertyKey* findPropertyKey(std::wstring_view name) {
    // Every key begins with "tovik."; other names need no comparison at all.
    if (name.size() < 6 || name[0] != L't') return nullptr;
    // A linear scan with exact, case-sensitive comparison; the first equal name wins, so table
    // order decides between any two entries that share a name.
    for (const PropertyKey& key : kKeys)
        if (name == key.name) return &key;
    return nullptr;
}

// Pointers into the static table, valid for the whole run; going from begin to end visits every
// key in the order listed above.
const PropertyKey* propertyKeysBegin() { return std::begin(kKeys); }
const PropertyKey* propertyKeysEnd() { return std::end(kKeys); }

}  // namespace tovik
