// Finding and loading the ".lap" file, and the six passes around the JVM choice.
#include "config/PropertiesFile.h"

#include "config/Properties.h"
#include "jvm/JVMCandidate.h"
#include "platform/Process.h"
#include "TestSupport.h"

namespace tovik {
namespace {

using test::native;
using Options = std::vector<std::wstring>;

// A final .exe in any letter case is replaced by .lap; anything else gets .lap appended. So a
// trailing space, a trailing dot, a dot in a folder name, or a name that is only .exe does not
// count as an .exe extension.
TEST(ConfigurationFileName, AFinalExeInAnyCaseIsReplacedAndAnythingElseAppended) {
    struct Case { const wchar_t* exe; const wchar_t* lap; } cases[] = {
        {L"C:/Apps/Report/report.exe", L"C:/Apps/Report/report.lap"},
        {L"C:/Apps/Report/report.Exe", L"C:/Apps/Report/report.lap"},
        {L"C:/Apps/Report/app.EXE", L"C:/Apps/Report/app.lap"},
        {L"C:/Apps/Report/app.eXe", L"C:/Apps/Report/app.lap"},
        {L"C:/Apps/Report/app.bin", L"C:/Apps/Report/app.bin.lap"},
        {L"C:/Apps/Report/report.com", L"C:/Apps/Report/report.com.lap"},
        {L"C:/Apps/Report/report", L"C:/Apps/Report/report.lap"},
        {L"C:/My.Apps/report", L"C:/My.Apps/report.lap"},          // a dot in a folder
        {L"C:/Apps/tool.exe/report", L"C:/Apps/tool.exe/report.lap"},
        {L"C:/Apps/report.exe.exe", L"C:/Apps/report.exe.lap"},
        {L"C:/Apps/report.exe ", L"C:/Apps/report.exe .lap"},
        {L"C:/Apps/report.", L"C:/Apps/report..lap"},
        {L".exe", L".exe.lap"},                                     // a dot in the first place is no extension
        {L"", L".lap"},
    };
    for (const Case& c : cases) {
        Properties p;
        p.setFullPathAndNameOfExe(native(c.exe));
        PropertiesFile file(p);
        EXPECT_EQ(file.getConfigurationFileName(), native(c.lap)) << c.exe;
    }
}

// The file follows later changes to the same Properties, so the name reflects the path at the time
// of each call.
TEST(ConfigurationFileName, IsFormedAnewAtEachCall) {
    Properties p;
    p.setFullPathAndNameOfExe(native(L"C:/a/one.exe"));
    PropertiesFile file(p);
    EXPECT_EQ(file.getConfigurationFileName(), native(L"C:/a/one.lap"));
    p.setFullPathAndNameOfExe(native(L"C:/a/two.bin"));
    EXPECT_EQ(file.getConfigurationFileName(), native(L"C:/a/two.bin.lap"));
}

// A launch record for an executable in a temporary folder, and a JVM choice
// that the test controls.
class LoadTest : public ::testing::Test {
protected:
    // Each test has demo.exe in its own temporary folder, so demo.lap is looked for beside it. The
    // chooser's JVM reports the home true-home.
    LoadTest() {
        properties.setFullPathAndNameOfExe(dir.file(L"demo.exe"));
        jvm.setJavaHomePath(L"true-home");
    }

    // Counts its calls and snapshots the options, main class and argument slots as they stand at
    // the choice, so tests can tell which passes ran before it. It always returns the fixture's
    // jvm.
    PropertiesFile::JvmChooser chooser() {
        return [this](Properties& record) {
            ++choices;
            optionsAtChoice = record.getJavaSystemProperties();
            mainClassAtChoice = record.getMainClass();
            argumentsAtChoice = record.getCommandLineArgumentSlots();
            return &jvm;
        };
    }

    // Writes the bytes as demo.lap beside demo.exe and loads them through a fresh PropertiesFile
    // into the shared record.
    void load(const std::string& lap) {
        dir.write(L"demo.lap", lap);
        PropertiesFile(properties, chooser()).loadConfigurationFile();
    }

    // The option a tovik.sysprop.process.id entry yields: the current process id, whatever value
    // the entry gives.
    std::wstring pid() const { return L"-Dprocess.id=" + std::to_wstring(platform::processId()); }

    test::RecordingErrorSink sink;  // a reported failure throws instead of ending the tests
    test::TempDir dir;
    Properties properties;
    JVMCandidate jvm;
    int choices = 0;
    Options optionsAtChoice;
    std::wstring mainClassAtChoice;
    std::vector<std::wstring> argumentsAtChoice;
};

// The failure is reported with the .lap file's full path, before the chooser is ever called.
TEST_F(LoadTest, AMissingFileIsReportedWithItsPath) {
    PropertiesFile file(properties, chooser());
    EXPECT_EQ(test::reportedText([&] { file.loadConfigurationFile(); }),
              L"Error in Java launcher. Could not open file " + dir.file(L"demo.lap"));
    EXPECT_EQ(choices, 0);
}

// A folder at that path is treated as a file that cannot be opened, with the same message.
TEST_F(LoadTest, AFolderNamedLikeTheFileCannotBeOpened) {
    dir.mkdir(L"demo.lap");
    PropertiesFile file(properties, chooser());
    EXPECT_EQ(test::reportedText([&] { file.loadConfigurationFile(); }),
              L"Error in Java launcher. Could not open file " + dir.file(L"demo.lap"));
    EXPECT_EQ(choices, 0);
}

// With no demo.lap, the report ends the load as a ProcessExit with code 1. Its caption is the path
// of the running test program, not demo.exe.
TEST_F(LoadTest, TheWarningsCaptionIsTheRunningProgram) {
    try {
        PropertiesFile(properties, chooser()).loadConfigurationFile();
        ADD_FAILURE() << "no failure reported";
    } catch (const ProcessExit& exit) {
        EXPECT_EQ(exit.code, 1);
    }
    ASSERT_EQ(sink.captions.size(), 1u);
    EXPECT_EQ(sink.captions[0], platform::executablePath());
}

// Even a file with no entries chooses the JVM once and stores it in the record.
TEST_F(LoadTest, AFileWithoutEntriesStillChoosesTheJvm) {
    load("# only a comment\n\n   \n");
    EXPECT_EQ(choices, 1);
    EXPECT_EQ(properties.getFoundJvm(), &jvm);
}

TEST_F(LoadTest, AFileWithCarriageReturnsLoadsLikeOneWithout) {
    load("tovik.main.class=demo.Main\r\n-Da=1\r\ntovik.main.argument=x ^\r\ny\r\n");
    EXPECT_EQ(properties.getMainClass(), L"demo.Main");
    EXPECT_EQ(properties.getJavaSystemProperties(), (Options{L"-Da=1"}));
    EXPECT_EQ(properties.getCommandLineArguments(), (std::vector<std::wstring>{L"xy"}));
}

// Passes 1 and 2 apply custom entries, plain and then with variables, and passes 3 and 4 do the
// same for option lines. The JVM is then chosen, and passes 5 and 6 apply custom and option lines
// that name FOUND_JAVA_HOME. The file lists them backwards, so any order in the result comes from
// the passes.
TEST_F(LoadTest, TheSixPassesRunAroundTheJvmChoice) {
    // Lines in the reverse order of their passes.
    test::ScopedEnvironment yes(L"TOVIK_TEST_YES", L"yes");
    load("-Dsix=${FOUND_JAVA_HOME}\n"                        // pass 6
         "tovik.sysprop.process.id=${FOUND_JAVA_HOME}\n"     // pass 5 (the home begins with t)
         "-Dfour=${env.TOVIK_TEST_YES}\n"                    // pass 4
         "-Dthree\n"                                         // pass 3
         "tovik.sysprop.process.id=${env.TOVIK_TEST_YES}\n"  // pass 2
         "tovik.main.class=one\n");                          // pass 1
    EXPECT_EQ(choices, 1);
    EXPECT_EQ(mainClassAtChoice, L"one");
    EXPECT_EQ(optionsAtChoice, (Options{pid(), L"-Dthree", L"-Dfour=yes"}));
    EXPECT_EQ(properties.getJavaSystemProperties(), (Options{pid(), L"-Dthree", L"-Dfour=yes", pid(), L"-Dsix=true-home"}));
    EXPECT_EQ(properties.getFoundJvm(), &jvm);
}

// Custom entries are applied before option lines both before and after the choice. So each
// process-id option leads its group, even though -Dfirst comes first in the file.
TEST_F(LoadTest, CustomEntriesComeBeforeOptionLinesOnEachSide) {
    load("-Dfirst\n"
         "tovik.sysprop.process.id=true\n"
         "-Dlate=${FOUND_JAVA_HOME}\n"
         "tovik.sysprop.process.id=${FOUND_JAVA_HOME}\n");
    EXPECT_EQ(properties.getJavaSystemProperties(), (Options{pid(), L"-Dfirst", pid(), L"-Dlate=true-home"}));
}

// The pass-2 main class from the variable replaces the pass-1 value even though its line comes
// first. Option lines follow pass order too, so -Da precedes -Db.
TEST_F(LoadTest, ALaterPassWinsOverAnEarlierLine) {
    test::ScopedEnvironment name(L"TOVIK_TEST_NAME", L"two");
    load("tovik.main.class=${env.TOVIK_TEST_NAME}\n"  // pass 2
         "tovik.main.class=one\n"                     // pass 1
         "-Db=${env.TOVIK_TEST_NAME}\n"               // pass 4
         "-Da\n");                                    // pass 3
    EXPECT_EQ(properties.getMainClass(), L"two");
    EXPECT_EQ(properties.getJavaSystemProperties(), (Options{L"-Da", L"-Db=two"}));
}

// Late entries cannot affect the choice: the chooser sees an empty main class. After the choice,
// the late values overwrite both the class and the 1.8 maximum.
TEST_F(LoadTest, EntriesNamingTheChosenHomeCannotSteerTheChoice) {
    load("tovik.main.class=${FOUND_JAVA_HOME}.Main\n"
         "tovik.max.java.version=${FOUND_JAVA_HOME}\n"
         "tovik.max.java.version=1.8\n");
    EXPECT_EQ(mainClassAtChoice, L"");
    EXPECT_EQ(properties.getMainClass(), L"true-home.Main");
    EXPECT_EQ(properties.getMaxJavaVersion(), L"true-home");
}

TEST_F(LoadTest, ALateReferenceBroughtInByAVariableIsAppliedAgainAfterTheChoice) {
    test::ScopedEnvironment late(L"TOVIK_TEST_LATE", L"${FOUND_JAVA_HOME}");
    load("tovik.main.argument=${env.TOVIK_TEST_LATE}\n"
         "-Dhome=${env.TOVIK_TEST_LATE}\n");
    // Pass 2 stores the inserted reference as it is; pass 5 takes the entry
    // again, now late, and overwrites the same slot with the home.
    EXPECT_EQ(argumentsAtChoice, (std::vector<std::wstring>{L"", L"${FOUND_JAVA_HOME}"}));
    EXPECT_EQ(properties.getCommandLineArgumentSlots(), (std::vector<std::wstring>{L"", L"true-home"}));
    // The option line is added once in pass 4 and once more in pass 6.
    EXPECT_EQ(optionsAtChoice, (Options{L"-Dhome=${FOUND_JAVA_HOME}"}));
    EXPECT_EQ(properties.getJavaSystemProperties(), (Options{L"-Dhome=${FOUND_JAVA_HOME}", L"-Dhome=true-home"}));
}

// A key that appears only after substitution is handled as a line with a variable in pass 4, not
// as a custom entry. It still sets the main class and replaces the pass-1 value before the choice.
TEST_F(LoadTest, ANameBroughtInByAVariableIsNotCustom) {
    test::ScopedEnvironment key(L"TOVIK_TEST_KEY", L"tovik.main.class");
    load("${env.TOVIK_TEST_KEY}=fromVariable\n"  // pass 4, after every custom entry
         "tovik.main.class=fromKey\n");          // pass 1
    EXPECT_EQ(mainClassAtChoice, L"fromVariable");
    EXPECT_EQ(properties.getMainClass(), L"fromVariable");
}

// A blank after "${" makes the name no variable, as it does for every name:
// the line is applied before the choice and the reference is empty. A blank
// before the "}" does not count: that line waits for the choice and gets the home.
TEST_F(LoadTest, AReferenceIsLateExactlyWhenItNamesTheJavaHome) {
    load("-Dx=${ FOUND_JAVA_HOME}\n-Dy=${FOUND_JAVA_HOME }\n");
    EXPECT_EQ(optionsAtChoice, (Options{L"-Dx="}));
    EXPECT_EQ(properties.getJavaSystemProperties(), (Options{L"-Dx=", L"-Dy=true-home"}));
}

TEST_F(LoadTest, MainArgumentsFollowTheCommandLineInLineOrder) {
    properties.setCommandLineArgumentCount(1);
    properties.setCommandLineArgument(L"cli", 0);
    load("# two\n\ntovik.main.argument=third\n\n\n\n\n\ntovik.main.argument=ninth\n");
    EXPECT_EQ(properties.getCommandLineArgumentSlots().size(), 11u);
    EXPECT_EQ(properties.getCommandLineArguments(), (std::vector<std::wstring>{L"cli", L"third", L"ninth"}));
}

// applyEntries runs the same passes over a given list, choosing the JVM between them. It writes
// the substituted text back into the caller's entries.
TEST_F(LoadTest, AppliesEntriesWithoutAFile) {
    std::vector<PropertyFileEntry> entries;
    entries.emplace_back(1, L"-Dlate=${FOUND_JAVA_HOME}");
    entries.emplace_back(2, L"tovik.main.class=demo.Main");
    PropertiesFile(properties, chooser()).applyEntries(entries);
    EXPECT_EQ(mainClassAtChoice, L"demo.Main");
    EXPECT_EQ(properties.getJavaSystemProperties(), (Options{L"-Dlate=true-home"}));
    EXPECT_EQ(entries[0].m_text, L"-Dlate=true-home");  // substituted in place
}

}  // namespace
}  // namespace tovik
