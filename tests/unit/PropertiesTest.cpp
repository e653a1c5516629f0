/*
 * Unit tests for Properties, the launch record. Each test builds its own record, calls its
 * setters, and checks what the getters, selectionCriteria() and toString() return. Together they
 * fix how setters normalize input: lower-casing, turning short words into require_ forms, and
 * keeping paths only when they exist. They also cover how the self-home folder comes from the
 * executable path, how argument slots grow and merge with file arguments by line number, and what
 * a copy shares with its source. File-system cases work in a TempDir, and native() brings
 * forward-slash paths into the platform's form on both sides of a comparison.
 */
#include "config/Properties.h"

#include "base/TextReaders.h"
#include "config/PropertyFileEntry.h"
#include "jvm/JVMCandidate.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "TestSupport.h"

namespace tovik {
namespace {

using test::native;

// Pins the state of a default-constructed record: empty texts and lists, error detail shown, no
// JVM, and memory limits spanning zero up to the largest int32 value, 2147483647.
TEST(Properties, DefaultsAreThoseOfAFreshLaunch) {
    const Properties p;
    EXPECT_EQ(p.getFullPathAndNameOfExe(), L"");
    EXPECT_EQ(p.getSelfHomePath(), L"");
    EXPECT_EQ(p.getMainClass(), L"");
    EXPECT_EQ(p.getJavaBundle(), L"");
    EXPECT_EQ(p.getCustomBinJvmDir(), L"");
    EXPECT_EQ(p.getErrorDefaultText(), L"");
    EXPECT_TRUE(p.getErrorShowDetail());
    EXPECT_TRUE(p.getJavaSystemProperties().empty());
    EXPECT_TRUE(p.getCommandLineArgumentSlots().empty());
    EXPECT_EQ(p.getCommandLineArgumentCount(), 0);
    EXPECT_EQ(p.getFoundJvm(), nullptr);
    EXPECT_FALSE(p.isMemoryCheckLimits());
    EXPECT_FALSE(p.isTrapConsoleCtrl());
    EXPECT_EQ(p.getMemoryMax(), 0);
    EXPECT_EQ(p.getMemoryInit(), 0);
    EXPECT_EQ(p.getMemoryMaxUpperLimit(), 2147483647);
    EXPECT_EQ(p.getMemoryInitUpperLimit(), 2147483647);
    EXPECT_EQ(p.getMemoryMaxLowerLimit(), 0);
    EXPECT_EQ(p.getMemoryInitLowerLimit(), 0);
}

// The home is the executable's folder, stepped up once only when that folder's name is exactly the
// lower-case word bin. For C:/Apps/bin/bin/demo.exe the folder C:/Apps/bin/bin ends in bin, so the
// home is C:/Apps/bin. In bin/demo.exe there is no separator in front of bin, so that folder
// itself is the home.
TEST(Properties, SelfHomeIsTheExecutablesFolderOrItsParentWhenNamedBin) {
    struct Case { const wchar_t* exe; const wchar_t* home; } cases[] = {
        {L"C:/Apps/Demo/demo.exe", L"C:/Apps/Demo"},
        {L"C:/Apps/Demo/bin/demo.exe", L"C:/Apps/Demo"},
        {L"C:/Apps/Demo/Bin/demo.exe", L"C:/Apps/Demo/Bin"},    // the name is compared with its case
        {L"C:/Apps/Demo/BIN/demo.exe", L"C:/Apps/Demo/BIN"},
        {L"C:/Apps/Demo/xbin/demo.exe", L"C:/Apps/Demo/xbin"},
        {L"C:/Apps/Demo/bin2/demo.exe", L"C:/Apps/Demo/bin2"},
        {L"C:/Apps/bin/bin/demo.exe", L"C:/Apps/bin"},          // only one level is stepped over
        {L"C:/demo.exe", L"C:"},
        {L"C:/bin/demo.exe", L"C:"},
        {L"bin/demo.exe", L"bin"},                              // no separator above "bin"
    };
    // Each case gets a new record, because a home derived from an earlier path can survive a later
    // set, as the next test shows.
    for (const Case& c : cases) {
        Properties p;
        // The path goes through native() when set and when compared, so the expected text matches
        // the platform's separators.
        p.setFullPathAndNameOfExe(native(c.exe));
        // The executable path is streamed into the failure message so a broken case can be told
        // apart from the others.
        EXPECT_EQ(p.getSelfHomePath(), native(c.home)) << c.exe;
        EXPECT_EQ(p.getFullPathAndNameOfExe(), native(c.exe));
    }
}

// A path without any separator replaces the stored executable name but leaves the home derived
// from the earlier path. The home is only recomputed when a folder part can be found.
TEST(Properties, APathWithoutSeparatorKeepsTheEarlierHome) {
    Properties p;
    p.setFullPathAndNameOfExe(native(L"C:/Apps/Demo/demo.exe"));
    p.setFullPathAndNameOfExe(L"demo.exe");
    EXPECT_EQ(p.getFullPathAndNameOfExe(), L"demo.exe");
    EXPECT_EQ(p.getSelfHomePath(), native(L"C:/Apps/Demo"));
}

// Only A to Z are lowered. The bare words jre and sdk become require_jre and require_sdk, while
// prefer_ and require_ forms keep their word and are only lowered. selectionCriteria() reports
// preferred for prefer_ values and required for require_ values. Anything else, such as hotspot, a
// leading space, or an accented first letter, is stored but sets neither flag.
TEST(Properties, JavaBundleIsLowerCasedAndShortWordsBecomeRequirements) {
    struct Case { const wchar_t* value; const wchar_t* stored; bool preferred; bool required; } cases[] = {
        {L"JRE", L"require_jre", false, true},
        {L"sdk", L"require_sdk", false, true},
        {L"Prefer_SDK", L"prefer_sdk", true, false},
        {L"prefer_jre", L"prefer_jre", true, false},
        {L"REQUIRE_JRE", L"require_jre", false, true},
        {L"Require_Sdk", L"require_sdk", false, true},
        {L"Hotspot", L"hotspot", false, false},
        {L" jre", L" jre", false, false},  // the setter does not trim
        {L"", L"", false, false},
        {L"\u00C9JRE", L"\u00C9jre", false, false},  // only A to Z change
    };
    for (const Case& c : cases) {
        Properties p;
        p.setJavaBundle(c.value);
        EXPECT_EQ(p.getJavaBundle(), c.stored) << c.value;
        EXPECT_EQ(p.selectionCriteria().isJavaBundlePreferred(), c.preferred) << c.value;
        EXPECT_EQ(p.selectionCriteria().isJavaBundleRequired(), c.required) << c.value;
    }
}

// The bin JVM dir follows the same scheme: client and server gain the require_ prefix, and only
// require_ values make isBinJvmDirRequired true. Since nothing is trimmed, "server " with its
// trailing space matches no word.
TEST(Properties, JvmTypeIsLowerCasedAndShortWordsBecomeRequirements) {
    struct Case { const wchar_t* value; const wchar_t* stored; bool required; } cases[] = {
        {L"Client", L"require_client", true},
        {L"SERVER", L"require_server", true},
        {L"Prefer_Server", L"prefer_server", false},
        {L"prefer_client", L"prefer_client", false},
        {L"Require_Client", L"require_client", true},
        {L"hotspot", L"hotspot", false},
        {L"server ", L"server ", false},
        {L"", L"", false},
    };
    for (const Case& c : cases) {
        Properties p;
        p.setCustomBinJvmDir(c.value);
        EXPECT_EQ(p.getCustomBinJvmDir(), c.stored) << c.value;
        EXPECT_EQ(p.selectionCriteria().isBinJvmDirRequired(), c.required) << c.value;
    }
}

// A custom JVM path is taken only if it names an existing file. Where kPathsIgnoreCase holds, it
// is stored lower-cased. Later calls with a missing file or an empty text are refused, and the
// previous value stays.
TEST(Properties, CustomJvmPathIsKeptOnlyWhenItExistsAndLowerCasedWhereNamesIgnoreCase) {
    test::TempDir dir;
    dir.write(L"Java/Server/JVM.DLL", "");
    const std::wstring existing = dir.file(L"Java/Server/JVM.DLL");
    // Where file names are case-sensitive the lowered path would name no file.
    const std::wstring stored = platform::kPathsIgnoreCase ? toLowerAscii(existing) : existing;
    // Confirms the expected stored form still names the file, so the comparisons below test the
    // setter and not a path that could never exist.
    EXPECT_TRUE(platform::pathExists(stored));
    Properties p;
    p.setCustomJvmPath(existing);
    EXPECT_EQ(p.getCustomJvmPath(), stored);
    // The file name JVM.DLL has capitals, so where case is ignored the lowered path must differ
    // from the one passed in.
    if (platform::kPathsIgnoreCase) {
        EXPECT_NE(stored, existing);
    }
    p.setCustomJvmPath(dir.file(L"Java/Server/missing.dll"));
    EXPECT_EQ(p.getCustomJvmPath(), stored);
    p.setCustomJvmPath(L"");
    EXPECT_EQ(p.getCustomJvmPath(), stored);
}

// The Java home is kept exactly as written, without lowering, and only when it exists; a missing
// folder keeps the earlier value. A wildcard such as Java/J* that matches Java/JDK counts as
// existing and is stored with its asterisk.
TEST(Properties, CustomJavaHomeIsKeptAsWrittenOnlyWhenItExists) {
    test::TempDir dir;
    dir.mkdir(L"Java/JDK");
    Properties p;
    p.setCustomJavaHomePath(dir.file(L"Java/JDK"));
    EXPECT_EQ(p.getCustomJavaHomePath(), dir.file(L"Java/JDK"));
    p.setCustomJavaHomePath(dir.file(L"Java/Other"));
    EXPECT_EQ(p.getCustomJavaHomePath(), dir.file(L"Java/JDK"));
    // A wildcard pattern with a match counts as existing.
    p.setCustomJavaHomePath(dir.file(L"Java/J*"));
    EXPECT_EQ(p.getCustomJavaHomePath(), dir.file(L"Java/J*"));
}

// The setter keeps the raw text, and isTrapConsoleCtrl() interprets it. true, Yes, y and " T" read
// as true, so leading whitespace and a one-letter form are accepted. false, no, 1, on and the
// empty text read as false.
TEST(Properties, TrapConsoleCtrlIsStoredAsWrittenAndReadAsABoolean) {
    struct Case { const wchar_t* value; bool trap; } cases[] = {
        {L"true", true}, {L"Yes", true}, {L"y", true}, {L" T", true},
        {L"false", false}, {L"no", false}, {L"1", false}, {L"on", false}, {L"", false},
    };
    for (const Case& c : cases) {
        Properties p;
        p.setTrapConsoleCtrl(c.value);
        EXPECT_EQ(p.getTrapConsoleCtrl(), c.value);
        EXPECT_EQ(p.isTrapConsoleCtrl(), c.trap) << c.value;
    }
}

// Uses the same boolean reading as the trap setting: Yes is true, 1 is not.
TEST(Properties, MemoryCheckLimitsReadsABoolean) {
    Properties p;
    p.setMemoryCheckLimits(L"Yes");
    EXPECT_TRUE(p.isMemoryCheckLimits());
    p.setMemoryCheckLimits(L"1");
    EXPECT_FALSE(p.isMemoryCheckLimits());
}

// Each value that reads as true appends one -Dprocess.id=<pid> option at the current end of the
// system properties, so the options sit between the other entries in call order. A false value
// appends nothing and removes nothing.
TEST(Properties, ProcessIdOptionIsAppendedOncePerTrueEntry) {
    const std::wstring option = L"-Dprocess.id=" + std::to_wstring(platform::processId());
    Properties p;
    p.addJavaSystemProperty(L"-Dfirst");
    p.setSysPropProcessId(L"true");
    p.setSysPropProcessId(L"no");
    p.addJavaSystemProperty(L"-Dsecond");
    p.setSysPropProcessId(L" yes");
    EXPECT_EQ(p.getJavaSystemProperties(), (std::vector<std::wstring>{L"-Dfirst", option, L"-Dsecond", option}));
}

// Only the first character decides: text starting with a dash is an option, even a lone dash. Text
// with a leading space, a dash further in, or no text at all is not.
TEST(Properties, JavaSystemPropertyIsTextBeginningWithADash) {
    EXPECT_TRUE(Properties::isJavaSystemProperty(L"-Xmx512m"));
    EXPECT_TRUE(Properties::isJavaSystemProperty(L"-"));
    EXPECT_FALSE(Properties::isJavaSystemProperty(L" -Xmx512m"));
    EXPECT_FALSE(Properties::isJavaSystemProperty(L"x-y"));
    EXPECT_FALSE(Properties::isJavaSystemProperty(L""));
}

// Setting index i on a shorter list pads it with empty slots to size i+1, so index 4 on an empty
// list gives five slots. A later lower index neither shrinks the list nor adds slots, and an
// occupied slot is replaced.
TEST(Properties, ArgumentSlotsGrowToExactlyTheIndexAndAreOverwritten) {
    Properties p;
    p.setCommandLineArgument(L"z", 4);
    EXPECT_EQ(p.getCommandLineArgumentSlots(), (std::vector<std::wstring>{L"", L"", L"", L"", L"z"}));
    p.setCommandLineArgument(L"y", 1);
    p.setCommandLineArgument(L"w", 4);
    EXPECT_EQ(p.getCommandLineArgumentSlots(), (std::vector<std::wstring>{L"", L"y", L"", L"", L"w"}));
}

TEST(Properties, ConfiguredArgumentsFollowTheCommandLineByLineNumberAndEmptySlotsAreLeftOut) {
    Properties p;
    p.setCommandLineArgumentCount(3);
    p.setCommandLineArgument(L"a", 0);
    p.setCommandLineArgument(L"", 1);
    p.setCommandLineArgument(L"b", 2);
    // m_value is set directly here. The second entry never gets a value, yet it still claims slot
    // 7 as an empty text.
    PropertyFileEntry x(2, L"tovik.main.argument=x");
    x.m_value = L"x";
    PropertyFileEntry empty(4, L"tovik.main.argument=");
    p.addMainArgument(x);
    p.addMainArgument(empty);
    EXPECT_EQ(p.getCommandLineArgumentSlots(), (std::vector<std::wstring>{L"a", L"", L"b", L"", L"", L"x", L"", L""}));
    EXPECT_EQ(p.getCommandLineArguments(), (std::vector<std::wstring>{L"a", L"b", L"x"}));
}

// The JNI form replaces dots with slashes. Asking for it twice gives the same answer and leaves
// the dotted name as it was.
TEST(Properties, MainClassForJniIsSlashedAndTheRecordKeepsTheConfiguredName) {
    Properties p;
    p.setMainClass(L"com.example.Main");
    EXPECT_EQ(p.getMainClassForJni(), L"com/example/Main");
    EXPECT_EQ(p.getMainClass(), L"com.example.Main");
    EXPECT_EQ(p.getMainClassForJni(), L"com/example/Main");
}

// Both values read back from the record. PropertyKeysTest shows that they also change the text of
// a reported failure, which is why the sink is in place.
TEST(Properties, ErrorSettingsAreStoredInTheRecord) {
    test::RecordingErrorSink sink;  // restores the process-wide settings afterwards
    Properties p;
    p.setErrorDefaultText(L"Demo failed.");
    p.setErrorShowDetail(false);
    EXPECT_EQ(p.getErrorDefaultText(), L"Demo failed.");
    EXPECT_FALSE(p.getErrorShowDetail());
}

// Bounds are inclusive, and versions compare component by component as numbers, so 1.10 is above
// 1.9 and 1.8 equals 1.8.0. An empty bound accepts every version. 17.0.2 is above a maximum of 17
// but within a minimum of 17. 1.8.0_31 is below 1.8.0_301 because 31 is less than 301.
TEST(Properties, VersionBoundsAreInclusiveAndEmptyBoundsAcceptEverything) {
    struct Case { const wchar_t* min; const wchar_t* max; const wchar_t* version; bool withinMin; bool withinMax; } cases[] = {
        {L"", L"", L"1.8.0_301", true, true},
        {L"1.8", L"1.8", L"1.8", true, true},
        {L"1.8", L"1.8", L"1.8.0", true, true},          // the same comparable form
        {L"1.8", L"", L"1.7.0_80", false, true},
        {L"", L"1.8", L"1.8.0_301", true, false},
        {L"1.9", L"11", L"1.10", true, true},            // components compare as numbers
        {L"11", L"", L"9", false, true},
        {L"", L"17", L"17.0.2", true, false},
        {L"17", L"", L"17.0.2", true, true},
        {L"1.8.0_301", L"1.8.0_301", L"1.8.0_31", false, true},
    };
    for (const Case& c : cases) {
        Properties p;
        p.setMinJavaVersion(c.min);
        p.setMaxJavaVersion(c.max);
        // The bounds are stored exactly as given, empty included.
        EXPECT_EQ(p.getMinJavaVersion(), c.min);
        EXPECT_EQ(p.getMaxJavaVersion(), c.max);
        EXPECT_EQ(p.selectionCriteria().isWithinMinJavaVersion(c.version), c.withinMin) << c.min << L" <= " << c.version;
        EXPECT_EQ(p.selectionCriteria().isWithinMaxJavaVersion(c.version), c.withinMax) << c.version << L" <= " << c.max;
    }
}

// selectionCriteria() consults the bounds currently in the record, so changing a bound after an
// earlier check changes the next answer.
TEST(Properties, VersionBoundsAreReadAtEveryCall) {
    Properties p;
    p.setMaxJavaVersion(L"1.8");
    EXPECT_FALSE(p.selectionCriteria().isWithinMaxJavaVersion(L"11"));
    p.setMaxJavaVersion(L"");
    EXPECT_TRUE(p.selectionCriteria().isWithinMaxJavaVersion(L"11"));
}

// toString() prints fourteen scalar fields in a fixed order, then every system property and every
// argument slot with its index. Derived values appear in it: the home steps over bin, Server
// expands to require_server, and lib/app.jar resolves against the home to C:/App/lib/app.jar.
TEST(Properties, DumpListsTheFieldsInOrderWithEverySlot) {
    test::TempDir dir;
    dir.mkdir(L"jdk");
    dir.write(L"jdk/JVM.so", "");
    Properties p;
    p.setFullPathAndNameOfExe(native(L"C:/App/bin/demo.exe"));
    p.setCustomJavaHomePath(dir.file(L"jdk"));
    p.setCustomBinJvmDir(L"Server");
    p.setMainClass(L"demo.Main");
    p.setMainJar(native(L"lib/app.jar"));
    p.setCustomJvmPath(dir.file(L"jdk/JVM.so"));
    p.setMinJavaVersion(L"1.8");
    p.setMaxJavaVersion(L"17");
    p.setTrapConsoleCtrl(L"yes");
    p.setDebugFile(L"debug.log");
    p.setCallerDir(native(L"C:/Caller"));
    // Set only to show that the service name is not part of the dump.
    p.setServiceName(L"NotInTheDump");
    p.addJavaSystemProperty(L"-Da=1");
    p.addJavaSystemProperty(L"-Xmx1m");
    // One command-line argument plus slot 2 gives three slots; the empty slot 1 is still listed.
    p.setCommandLineArgumentCount(1);
    p.setCommandLineArgument(L"first", 0);
    p.setCommandLineArgument(L"third", 2);
    // The JVM path is taken from the getter because lowering depends on the platform's case rule.
    const std::wstring expected =
        L"m_fullPathAndNameOfExe=" + native(L"C:/App/bin/demo.exe") +
        L",m_selfHomePath=" + native(L"C:/App") +
        L",m_customJavaHomePath=" + dir.file(L"jdk") +
        L",m_customBinJvmDir=require_server"
        L",m_mainClass=demo.Main"
        L",m_mainJar=" + native(L"C:/App/lib/app.jar") +
        L",m_customJvmPath=" + p.getCustomJvmPath() +
        L",m_minJavaVersion=1.8"
        L",m_maxJavaVersion=17"
        L",m_trapConsoleCtrl=yes"
        L",m_jarsInClasspath="
        L",m_libraryPath="
        L",m_debugFile=debug.log"
        L",m_callerDir=" + native(L"C:/Caller") +
        L",m_javaSystemProperties[0]=-Da=1"
        L",m_javaSystemProperties[1]=-Xmx1m"
        L",m_commandLineArguments[0]=first"
        L",m_commandLineArguments[1]="
        L",m_commandLineArguments[2]=third";
    EXPECT_EQ(p.toString(), expected);
}

// With empty lists no indexed entries appear, only the fourteen fields with empty values.
TEST(Properties, DumpOfAFreshRecordHasNoListParts) {
    EXPECT_EQ(Properties().toString(),
              L"m_fullPathAndNameOfExe=,m_selfHomePath=,m_customJavaHomePath=,m_customBinJvmDir=,m_mainClass=,"
              L"m_mainJar=,m_customJvmPath=,m_minJavaVersion=,m_maxJavaVersion=,m_trapConsoleCtrl=,m_jarsInClasspath=,"
              L"m_libraryPath=,m_debugFile=,m_callerDir=");
}

// The copy gets its own strings and lists, so adding to it leaves the original with one property.
// The found JVM is copied as a pointer, so both records point at the same candidate.
TEST(Properties, ACopySharesTheChosenJvmAndOwnsItsText) {
    JVMCandidate jvm;
    Properties original;
    original.setMainClass(L"demo.Main");
    original.addJavaSystemProperty(L"-Da");
    original.setFoundJvm(&jvm);
    Properties copy(original);
    // The copy derives its JNI name from its own copy of the class name.
    EXPECT_EQ(copy.getMainClassForJni(), L"demo/Main");
    copy.addJavaSystemProperty(L"-Db");
    EXPECT_EQ(copy.getFoundJvm(), &jvm);
    EXPECT_EQ(original.getMainClass(), L"demo.Main");
    EXPECT_EQ(original.getJavaSystemProperties().size(), 1u);
    EXPECT_EQ(copy.getJavaSystemProperties().size(), 2u);
}

}  // namespace
}  // namespace tovik
