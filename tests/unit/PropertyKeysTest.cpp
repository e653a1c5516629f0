// What each of the keys does to the launch record, applied through the key
// dispatch of the configuration reader.
#include "config/PropertyKeys.h"

#include <functional>
#include <iterator>

#include "base/TextReaders.h"
#include "config/Properties.h"
#include "config/PropertiesCustom.h"
#include "config/PropertiesFile.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "TestSupport.h"

namespace tovik {
namespace {

using Strings = std::vector<std::wstring>;

// Every field of the record in one text, so that a test sees any change.
std::wstring fingerprint(const Properties& p) {
    // toString() leaves out many fields, so every other getter is appended after a separator. A
    // setter that touches only such a field still changes the result.
    std::wstring text = p.toString();
    for (const std::wstring* field :
         {&p.getJavaBundle(), &p.getServiceName(), &p.getServiceDisplayName(), &p.getServiceDescription(),
          &p.getServiceOptionInstall(), &p.getServiceOptionUninstall(), &p.getErrorDefaultText(), &p.getSplashFile(),
          &p.getWorkingDir(), &p.getServiceStart(), &p.getServiceAccount(), &p.getServiceStopTimeout(),
          &p.getServiceRestart(), &p.getServiceLogDir(), &p.getJavaDownloadUrl(), &p.getSingleInstance(),
          &p.getSingleInstanceHandler(), &p.getServiceOptionStart(), &p.getServiceOptionStop(),
          &p.getServiceOptionRestart(), &p.getServiceOptionStatus(), &p.getServiceLogMaxSize(), &p.getServiceLogKeep()})
        text += L"|" + *field;
    // Numeric fields, including the limits whose defaults are not zero.
    for (std::int32_t number : {p.getMemoryMax(), p.getMemoryInit(), p.getMemoryMaxUpperLimit(),
                                p.getMemoryMaxLowerLimit(), p.getMemoryInitUpperLimit(), p.getMemoryInitLowerLimit(),
                                p.getCommandLineArgumentCount()})
        text += L"|" + std::to_wstring(number);
    // Booleans are spelled out so that a flip in either direction changes the text.
    text += p.getErrorShowDetail() ? L"|detail" : L"|no detail";
    text += p.isMemoryCheckLimits() ? L"|check" : L"|no check";
    text += p.isStartupCache() ? L"|cache" : L"|no cache";
    text += L"|" + p.getStartupCacheDir();
    // Whether the vmoptions dir was set is recorded apart from its text, so setting it even to an
    // empty path would show.
    text += (p.isVmOptionsUserDirSet() ? L"|user dir " : L"|no user dir ") + p.getVmOptionsUserDir();
    return text;
}

// Runs one line through the reader's own dispatch, with a callback that returns nullptr. The
// default line number 1 suits most keys; main.argument uses the number to choose its slot.
void applyLine(Properties& p, const std::wstring& line, std::int32_t lineNumber = 1) {
    PropertyFileEntry entry(lineNumber, line);
    PropertiesFile(p, [](Properties&) { return nullptr; }).processProperty(entry);
}

// The text a failure reported right now would show.
std::wstring textOfAFailureNow() {
    // The text depends on the process-wide error settings at the time of the call, which the error
    // keys change.
    return test::reportedText([] { reportErrorAndExit(L"Detail."); });
}

// The table order is fixed, and the dispatch test depends on it: it pairs case i with table entry
// i. Every name must also be found by findPropertyKey and be seen as custom by PropertiesCustom.
TEST(PropertyKeys, TheTableHoldsEveryKeyInOrder) {
    const Strings expected = {
        L"tovik.main.class", L"tovik.java.bundle", L"tovik.bin.jvm.dir", L"tovik.jvm.path", L"tovik.java.home.path",
        L"tovik.min.java.version", L"tovik.max.java.version", L"tovik.trap.console.ctrl",
        L"tovik.classpath.jars.dir", L"tovik.classpath.jars.dir.recursive", L"tovik.debug.file",
        L"tovik.library.path.dir", L"tovik.library.path.dir.recursive", L"tovik.working.dir", L"tovik.service.name",
        L"tovik.service.display.name", L"tovik.service.description", L"tovik.service.option.install",
        L"tovik.service.option.uninstall", L"tovik.service.option.start", L"tovik.service.option.stop",
        L"tovik.service.option.restart", L"tovik.service.option.status", L"tovik.main.argument", L"tovik.sysprop.process.id", L"tovik.splash",
        L"tovik.memory.check.limits", L"tovik.memory.max.available.percent", L"tovik.memory.init.available.percent",
        L"tovik.memory.max.total.percent", L"tovik.memory.init.total.percent", L"tovik.memory.max.upper.limit",
        L"tovik.memory.init.upper.limit", L"tovik.memory.max.lower.limit", L"tovik.memory.init.lower.limit",
        L"tovik.error.default.text", L"tovik.error.show.detail", L"tovik.main.jar", L"tovik.service.start",
        L"tovik.service.account", L"tovik.service.stop.timeout", L"tovik.service.restart", L"tovik.service.log.dir",
        L"tovik.service.log.max.size", L"tovik.service.log.keep",
        L"tovik.startup.cache",
        L"tovik.startup.cache.dir",
        L"tovik.java.download.url",
        L"tovik.single.instance",
        L"tovik.single.instance.handler",
        L"tovik.vmoptions.user.dir"};
    Strings names;
    // The table is walked as a plain pointer range from begin to end.
    for (const PropertyKey* key = propertyKeysBegin(); key != propertyKeysEnd(); ++key) names.emplace_back(key->name);
    EXPECT_EQ(names, expected);
    for (const std::wstring& name : expected) {
        const PropertyKey* key = findPropertyKey(name);
        ASSERT_NE(key, nullptr) << name;
        EXPECT_EQ(key->name, name);
        EXPECT_TRUE(PropertiesCustom::isCustom(name)) << name;
    }
}

// One configuration line and the checks that must hold once it is applied.
struct KeyCase {
    std::wstring line;
    std::function<void(Properties&)> check;
};

// Builds a temp tree for the path keys: a JVM file with capitals, a Java home, a lib folder with
// one .jar, a non-jar and a nested .JAR, and a native folder with one subfolder.
class KeyDispatch : public ::testing::Test {
protected:
    KeyDispatch() {
        dir.write(L"JVM/Server/JVM.dll", "");
        dir.mkdir(L"Home/Java");
        dir.write(L"lib/a.jar", "");
        dir.write(L"lib/notes.txt", "");
        dir.write(L"lib/sub/b.JAR", "");
        dir.mkdir(L"native/x64");
    }

    // Holds one case per table key, in table order. The paths are computed from the fixture's own
    // TempDir, so they are valid only while the fixture lives.
    std::vector<KeyCase> cases() const {
        const std::wstring jvm = dir.file(L"JVM/Server/JVM.dll");
        const std::wstring home = dir.file(L"Home/Java");
        const std::wstring lib = dir.file(L"lib");
        const std::wstring native = dir.file(L"native");
        const wchar_t sep = platform::kPathListSeparator;
        // The process-id option this test process would receive.
        const std::wstring pid = L"-Dprocess.id=" + std::to_wstring(platform::processId());
        return {
            {L"tovik.main.class = demo.Main", [](Properties& p) { EXPECT_EQ(p.getMainClass(), L"demo.Main"); }},
            {L"tovik.java.bundle=JRE", [](Properties& p) { EXPECT_EQ(p.getJavaBundle(), L"require_jre"); }},
            {L"tovik.bin.jvm.dir=Prefer_Server", [](Properties& p) { EXPECT_EQ(p.getCustomBinJvmDir(), L"prefer_server"); }},
            {L"tovik.jvm.path=" + jvm, [jvm](Properties& p) { EXPECT_EQ(p.getCustomJvmPath(), test::storedJvmPath(jvm)); }},
            {L"tovik.java.home.path=" + home, [home](Properties& p) { EXPECT_EQ(p.getCustomJavaHomePath(), home); }},
            {L"tovik.min.java.version=1.8", [](Properties& p) { EXPECT_EQ(p.getMinJavaVersion(), L"1.8"); }},
            {L"tovik.max.java.version=11.0.2", [](Properties& p) { EXPECT_EQ(p.getMaxJavaVersion(), L"11.0.2"); }},
            {L"tovik.trap.console.ctrl=Yes", [](Properties& p) {
                 EXPECT_EQ(p.getTrapConsoleCtrl(), L"Yes");
                 EXPECT_TRUE(p.isTrapConsoleCtrl());
             }},
            {L"tovik.classpath.jars.dir=" + lib, [=](Properties& p) {
                 // A plain scan takes only a.jar: notes.txt is not a jar, and b.JAR sits in a
                 // subfolder. Each jar is preceded by the path-list separator.
                 EXPECT_EQ(p.getJarsInClasspath(), sep + dir.file(L"lib/a.jar"));
             }},
            {L"tovik.classpath.jars.dir.recursive=" + lib, [=](Properties& p) {
                 // The order of one folder's entries is the file system's.
                 const std::wstring a = sep + dir.file(L"lib/a.jar");
                 // The recursive scan also takes b.JAR, so the extension test ignores case.
                 const std::wstring b = sep + dir.file(L"lib/sub/b.JAR");
                 EXPECT_TRUE(p.getJarsInClasspath() == a + b || p.getJarsInClasspath() == b + a) << p.getJarsInClasspath();
             }},
            {L"tovik.debug.file=launcher.log", [](Properties& p) { EXPECT_EQ(p.getDebugFile(), L"launcher.log"); }},
            {L"tovik.library.path.dir=" + native, [=](Properties& p) { EXPECT_EQ(p.getLibraryPath(), sep + native); }},
            {L"tovik.library.path.dir.recursive=" + native, [=](Properties& p) {
                 // The recursive form lists the folder and then its subfolder, each preceded by
                 // the separator.
                 EXPECT_EQ(p.getLibraryPath(), sep + native + sep + dir.file(L"native/x64"));
             }},
            {L"tovik.working.dir=work", [](Properties& p) { EXPECT_EQ(p.getWorkingDir(), L"work"); }},
            {L"tovik.service.name=Svc", [](Properties& p) { EXPECT_EQ(p.getServiceName(), L"Svc"); }},
            {L"tovik.service.display.name=My Service", [](Properties& p) { EXPECT_EQ(p.getServiceDisplayName(), L"My Service"); }},
            {L"tovik.service.description=Does things", [](Properties& p) { EXPECT_EQ(p.getServiceDescription(), L"Does things"); }},
            {L"tovik.service.option.install=-install", [](Properties& p) { EXPECT_EQ(p.getServiceOptionInstall(), L"-install"); }},
            {L"tovik.service.option.uninstall=-remove", [](Properties& p) { EXPECT_EQ(p.getServiceOptionUninstall(), L"-remove"); }},
            {L"tovik.service.option.start=/start-it", [](Properties& p) { EXPECT_EQ(p.getServiceOptionStart(), L"/start-it"); }},
            {L"tovik.service.option.stop=/stop-it", [](Properties& p) { EXPECT_EQ(p.getServiceOptionStop(), L"/stop-it"); }},
            {L"tovik.service.option.restart=/restart-it", [](Properties& p) { EXPECT_EQ(p.getServiceOptionRestart(), L"/restart-it"); }},
            {L"tovik.service.option.status=/status-it", [](Properties& p) { EXPECT_EQ(p.getServiceOptionStatus(), L"/status-it"); }},
            {L"tovik.main.argument=--verbose", [](Properties& p) {
                 // Line 3 of the file with no command-line arguments: slot 3.
                 EXPECT_EQ(p.getCommandLineArgumentSlots(), (Strings{L"", L"", L"", L"--verbose"}));
             }},
            {L"tovik.sysprop.process.id=y", [pid](Properties& p) { EXPECT_EQ(p.getJavaSystemProperties(), Strings{pid}); }},
            {L"tovik.splash=splash.png", [](Properties& p) { EXPECT_EQ(p.getSplashFile(), L"splash.png"); }},
            {L"tovik.memory.check.limits=true", [](Properties& p) { EXPECT_TRUE(p.isMemoryCheckLimits()); }},
            // 4 GiB available, 8 GiB total (FakeMemory below), in kilobytes.
            {L"tovik.memory.max.available.percent=50", [](Properties& p) { EXPECT_EQ(p.getMemoryMax(), 2097152); }},
            {L"tovik.memory.init.available.percent=25", [](Properties& p) { EXPECT_EQ(p.getMemoryInit(), 1048576); }},
            {L"tovik.memory.max.total.percent=50", [](Properties& p) { EXPECT_EQ(p.getMemoryMax(), 4194304); }},
            {L"tovik.memory.init.total.percent=12.5", [](Properties& p) { EXPECT_EQ(p.getMemoryInit(), 1048576); }},
            {L"tovik.memory.max.upper.limit=3000000", [](Properties& p) { EXPECT_EQ(p.getMemoryMaxUpperLimit(), 3000000); }},
            {L"tovik.memory.init.upper.limit=2000000", [](Properties& p) { EXPECT_EQ(p.getMemoryInitUpperLimit(), 2000000); }},
            {L"tovik.memory.max.lower.limit=65536", [](Properties& p) { EXPECT_EQ(p.getMemoryMaxLowerLimit(), 65536); }},
            {L"tovik.memory.init.lower.limit=32768", [](Properties& p) { EXPECT_EQ(p.getMemoryInitLowerLimit(), 32768); }},
            {L"tovik.error.default.text=Demo could not start.", [](Properties& p) {
                 EXPECT_EQ(p.getErrorDefaultText(), L"Demo could not start.");
                 // The configured text comes first, then a space and the failure's own detail.
                 EXPECT_EQ(textOfAFailureNow(), L"Demo could not start. Detail.");
             }},
            {L"tovik.error.show.detail=no", [](Properties& p) {
                 EXPECT_FALSE(p.getErrorShowDetail());
                 // With detail off, only the default text shows. None was set in this case, so it
                 // is the built-in one.
                 EXPECT_EQ(textOfAFailureNow(), L"Error in Java launcher.");
             }},
            {L"tovik.main.jar=" + dir.file(L"app.jar"), [this](Properties& p) {
                 EXPECT_EQ(p.getMainJar(), dir.file(L"app.jar"));
             }},
            {L"tovik.service.start=Delayed", [](Properties& p) { EXPECT_EQ(p.getServiceStart(), L"Delayed"); }},
            {L"tovik.service.account=NT AUTHORITY\\LocalService", [](Properties& p) {
                 EXPECT_EQ(p.getServiceAccount(), L"NT AUTHORITY\\LocalService");
             }},
            {L"tovik.service.stop.timeout=45", [](Properties& p) { EXPECT_EQ(p.getServiceStopTimeout(), L"45"); }},
            {L"tovik.service.restart=5,60", [](Properties& p) { EXPECT_EQ(p.getServiceRestart(), L"5,60"); }},
            {L"tovik.service.log.dir=D:\\Logs", [](Properties& p) { EXPECT_EQ(p.getServiceLogDir(), L"D:\\Logs"); }},
            {L"tovik.service.log.max.size=5M", [](Properties& p) { EXPECT_EQ(p.getServiceLogMaxSize(), L"5M"); }},
            {L"tovik.service.log.keep=3", [](Properties& p) { EXPECT_EQ(p.getServiceLogKeep(), L"3"); }},
            {L"tovik.startup.cache=true", [](Properties& p) { EXPECT_TRUE(p.isStartupCache()); }},
            {L"tovik.startup.cache.dir=" + dir.file(L"cache"), [this](Properties& p) {
                 EXPECT_EQ(p.getStartupCacheDir(), dir.file(L"cache"));
             }},
            {L"tovik.java.download.url=https://example.com/java",
             [](Properties& p) { EXPECT_EQ(p.getJavaDownloadUrl(), L"https://example.com/java"); }},
            {L"tovik.single.instance=Example Report",
             [](Properties& p) { EXPECT_EQ(p.getSingleInstance(), L"Example Report"); }},
            {L"tovik.single.instance.handler=com.example.Main.openFiles",
             [](Properties& p) { EXPECT_EQ(p.getSingleInstanceHandler(), L"com.example.Main.openFiles"); }},
            {L"tovik.vmoptions.user.dir=" + dir.file(L"prefs"), [this](Properties& p) {
                 EXPECT_TRUE(p.isVmOptionsUserDirSet());
                 EXPECT_EQ(p.getVmOptionsUserDir(), dir.file(L"prefs"));
             }},
        };
    }

    // Lives as long as the fixture, so every path in the cases stays valid.
    test::TempDir dir;
    // The 8 GiB and 4 GiB here are the total and available memory the memory cases assume. For
    // example, 50 % of 4 GiB is 2097152 KiB and 12.5 % of 8 GiB is 1048576 KiB.
    test::FakeMemory memory{8ull << 30, 4ull << 30};
};

// Each line is applied to a fresh record at line number 3. Then four things must hold: the case's
// own getters show the value, the fingerprint moved away from a fresh record's, the parsed name
// maps to table entry i, and nothing was reported.
TEST_F(KeyDispatch, EachKeyReachesItsOwnSetterAndNothingElse) {
    const std::vector<KeyCase> all = cases();
    // One case for every key of the table.
    ASSERT_EQ(all.size(), static_cast<std::size_t>(propertyKeysEnd() - propertyKeysBegin()));
    // The fingerprint of a record no key has touched; every case must move away from it.
    const std::wstring untouched = fingerprint(Properties());
    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(all[i].line);
        test::RecordingErrorSink sink;  // restores the error settings for the next case
        Properties p;
        applyLine(p, all[i].line, 3);
        all[i].check(p);
        EXPECT_NE(fingerprint(p), untouched);
        // The key's own name comes first in the table: no other key was reached.
        const std::wstring name = PropertiesFile::parsePropertyName(all[i].line);
        EXPECT_EQ(findPropertyKey(name), propertyKeysBegin() + i);
        EXPECT_TRUE(sink.texts.empty());  // applying the key reported nothing
    }
}

// Key lookup is exact and case-sensitive. Five variants of each valid name, with the same value,
// must leave the record as new. They must also leave the error settings alone, so the failure text
// stays the built-in one with detail.
TEST_F(KeyDispatch, NamesThatDifferInCaseOrSpellingChangeNothing) {
    const std::wstring untouched = fingerprint(Properties());
    for (const KeyCase& c : cases()) {
        const std::wstring name = PropertiesFile::parsePropertyName(c.line);
        const std::wstring value = PropertiesFile::parsePropertyValue(c.line);
        std::wstring upper = name;
        // Only the first letter is raised, the smallest possible change of case.
        upper[0] = L'T';
        const std::wstring variants[] = {
            upper + L"=" + value,                       // letter case
            name + L"x=" + value,                       // longer
            name.substr(0, name.size() - 1) + L"=" + value,  // shorter
            L"x" + name + L"=" + value,                 // not at the start
            name.substr(name.find(L'.') + 1) + L"=" + value,  // without the prefix
        };
        for (const std::wstring& line : variants) {
            test::RecordingErrorSink sink;
            Properties p;
            applyLine(p, line);
            EXPECT_EQ(fingerprint(p), untouched) << line;
            // An unchanged failure text shows that no variant reached an error key and changed the
            // process-wide settings.
            EXPECT_EQ(textOfAFailureNow(), L"Error in Java launcher. Detail.") << line;
        }
    }
}

// The value starts after the first equals sign and is trimmed of spaces and tabs on both sides.
// Later equals signs and a # stay in it. A line holding only the key name sets the empty value,
// which replaces the earlier "before".
TEST_F(KeyDispatch, ValueIsTheTrimmedTextAfterTheFirstEquals) {
    struct Case { const wchar_t* line; const wchar_t* mainClass; } cases[] = {
        {L"tovik.main.class=a=b", L"a=b"},
        {L"tovik.main.class=", L""},
        {L"tovik.main.class \t=\t demo.Main \t", L"demo.Main"},
        {L"tovik.main.class=demo.Main # note", L"demo.Main # note"},
        {L"tovik.main.class", L""},  // a key's name alone: the empty value
    };
    for (const auto& c : cases) {
        Properties p;
        p.setMainClass(L"before");
        applyLine(p, c.line);
        EXPECT_EQ(p.getMainClass(), c.mainClass) << c.line;
    }
}

// A line starting with a dash is added to the system properties verbatim, spaces and equals signs
// included, even when the rest spells a key. Lines without the dash add no option, and unknown
// names set nothing.
TEST_F(KeyDispatch, LinesBeginningWithADashAreOptionsAsWritten) {
    struct Case { const wchar_t* line; Strings options; } cases[] = {
        {L"-Xmx512m", {L"-Xmx512m"}},
        {L"-Dname = value", {L"-Dname = value"}},
        {L"-tovik.main.class=demo.Main", {L"-tovik.main.class=demo.Main"}},  // an option, never a key
        {L"name=value", {}},
        {L"Dname=value", {}},
    };
    for (const auto& c : cases) {
        Properties p;
        applyLine(p, c.line);
        EXPECT_EQ(p.getJavaSystemProperties(), c.options) << c.line;
        EXPECT_EQ(p.getMainClass(), L"") << c.line;
    }
}

// Classpath jars, library dirs and the process id append on every line, so repeated lines add
// duplicates. Plain keys such as main.class keep the last value. A missing JVM path on the last
// line is refused, so the earlier existing one stays.
TEST_F(KeyDispatch, KeysThatAddDoSoOnEveryEntryAndTheOthersKeepTheLast) {
    Properties p;
    const std::wstring lib = dir.file(L"lib");
    const std::wstring native = dir.file(L"native");
    const wchar_t sep = platform::kPathListSeparator;
    applyLine(p, L"tovik.classpath.jars.dir=" + lib);
    applyLine(p, L"tovik.classpath.jars.dir=" + lib);
    applyLine(p, L"tovik.library.path.dir=" + native);
    applyLine(p, L"tovik.library.path.dir=" + native);
    applyLine(p, L"tovik.sysprop.process.id=true");
    applyLine(p, L"tovik.sysprop.process.id=no");
    // T reads as true, so two of the three process-id lines add an option.
    applyLine(p, L"tovik.sysprop.process.id=T");
    applyLine(p, L"tovik.main.class=first");
    applyLine(p, L"tovik.main.class=second");
    applyLine(p, L"tovik.memory.max.available.percent=50");
    applyLine(p, L"tovik.memory.max.total.percent=25");
    applyLine(p, L"tovik.jvm.path=" + dir.file(L"JVM/Server/JVM.dll"));
    applyLine(p, L"tovik.jvm.path=" + dir.file(L"JVM/Server/missing.dll"));
    const std::wstring jar = sep + dir.file(L"lib/a.jar");
    EXPECT_EQ(p.getJarsInClasspath(), jar + jar);
    EXPECT_EQ(p.getLibraryPath(), sep + native + sep + native);
    EXPECT_EQ(p.getJavaSystemProperties().size(), 2u);
    EXPECT_EQ(p.getMainClass(), L"second");
    EXPECT_EQ(p.getMemoryMax(), 2097152);  // 25 % of the total, applied last
    EXPECT_EQ(p.getCustomJvmPath(), test::storedJvmPath(dir.file(L"JVM/Server/JVM.dll")));
}

TEST_F(KeyDispatch, MainArgumentsGoToTheSlotAfterTheCommandLineByLineNumber) {
    Properties p;
    p.setCommandLineArgumentCount(1);
    p.setCommandLineArgument(L"cli", 0);
    applyLine(p, L"tovik.main.argument=nine", 9);
    applyLine(p, L"tovik.main.argument=three", 3);
    applyLine(p, L"tovik.main.argument=", 5);
    EXPECT_EQ(p.getCommandLineArgumentSlots().size(), 11u);
    EXPECT_EQ(p.getCommandLineArgumentSlots()[4], L"three");
    EXPECT_EQ(p.getCommandLineArgumentSlots()[10], L"nine");
    EXPECT_EQ(p.getCommandLineArguments(), (Strings{L"cli", L"three", L"nine"}));
}

// ${env.NAME} and ${SELF_HOME} are expanded in the raw line before it is split, so a variable can
// even form part of the key name. SELF_HOME here is /apps/demo, the executable's folder.
TEST_F(KeyDispatch, VariablesAreResolvedInTheWholeLineBeforeItIsSplit) {
    test::ScopedEnvironment name(L"TOVIK_TEST_KEYNAME", L"main.class");
    test::ScopedEnvironment option(L"TOVIK_TEST_OPTION", L"-Xss4m");
    Properties p;
    p.setFullPathAndNameOfExe(test::native(L"/apps/demo/demo.exe"));
    PropertyFileEntry entry(1, L"tovik.${env.TOVIK_TEST_KEYNAME}=${SELF_HOME}.Main");
    // processProperty is called on a named entry so that its expanded text can be checked
    // afterwards.
    PropertiesFile(p, [](Properties&) { return nullptr; }).processProperty(entry);
    EXPECT_EQ(p.getMainClass(), test::native(L"/apps/demo") + L".Main");
    // The entry keeps the expanded line, not the one that was read.
    EXPECT_EQ(entry.m_text, L"tovik.main.class=" + test::native(L"/apps/demo") + L".Main");
    // A line that starts with a dash only after expansion is still taken as an option.
    applyLine(p, L"${env.TOVIK_TEST_OPTION}");
    EXPECT_EQ(p.getJavaSystemProperties(), Strings{L"-Xss4m"});
}

}  // namespace
}  // namespace tovik
