// JVM options from outside the configuration: JDK_JAVA_OPTIONS as `java`
// reads it, the ".vmoptions" files, their order among the configuration's
// own options, and the initial heap lowered below a later maximum.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "base/LauncherError.h"
#include "config/JdkJavaOptions.h"
#include "config/Properties.h"
#include "config/PropertiesFile.h"
#include "config/VmOptionSources.h"
#include "config/VmOptionsFile.h"
#include "jvm/JVMCandidate.h"
#include "launch/StackSize.h"

#ifndef _WIN32
#include <sys/stat.h>

#include "platform/posix/Utf8.h"
#endif

namespace tovik {
namespace {

using Options = std::vector<std::wstring>;

// The options, or the message of the refusal.
struct Parsed {
    // Filled when parsing succeeds; stays empty on a refusal.
    Options options;
    // The refusal's message, empty when parsing succeeds.
    std::wstring error;
};

// Turns a refusal into data, so the tables can compare a message instead of expecting a throw.
Parsed parse(const std::wstring& value) {
    Parsed parsed;
    try {
        parsed.options = parseJdkJavaOptions(value);
    } catch (const LauncherError& e) {
        parsed.error = e.message();
    }
    return parsed;
}

// Appended to the refusals about the variable's own words. The messages about a two-word option
// that lacks its value do not carry it.
const std::wstring kInVariable = L" in environment variable JDK_JAVA_OPTIONS";

// Blanks, tabs, CR and LF separate words. Quotes of either kind may open and close anywhere within
// a word and are dropped. -p becomes --module-path=, and every class path spelling becomes
// -Djava.class.path=.
TEST(JdkJavaOptions, SplitAsJavaSplitsIt) {
    const struct {
        const wchar_t* value;
        Options options;
    } cases[] = {
        {L"", {}},
        {L"   \t ", {}},
        {L"-Xmx1g", {L"-Xmx1g"}},
        {L"  -Da=1\t-Db=2\n-Dc=3\r\n", {L"-Da=1", L"-Db=2", L"-Dc=3"}},
        {L"-Dx=\"a b\"", {L"-Dx=a b"}},
        {L"-Dx='a b' -Dy=\"c\"", {L"-Dx=a b", L"-Dy=c"}},
        // Quotes anywhere in a word; the other kind inside stays.
        {L"-Dq=a\"b c\"d'e'", {L"-Dq=ab cde"}},
        {L"-Dq=\"it's\"", {L"-Dq=it's"}},
        {L"-Dy='' -Dz=\"\"", {L"-Dy=", L"-Dz="}},
        {L"\"-Dwhole word=1\"", {L"-Dwhole word=1"}},
        // Two-word options joined as the JVM takes them.
        {L"--add-opens java.base/java.lang=ALL-UNNAMED", {L"--add-opens=java.base/java.lang=ALL-UNNAMED"}},
        {L"--add-exports a/b=c --add-modules m1,m2", {L"--add-exports=a/b=c", L"--add-modules=m1,m2"}},
        {L"--enable-native-access ALL-UNNAMED", {L"--enable-native-access=ALL-UNNAMED"}},
        {L"--add-reads a=b --limit-modules m --patch-module m=p",
         {L"--add-reads=a=b", L"--limit-modules=m", L"--patch-module=m=p"}},
        {L"-p mods --upgrade-module-path up", {L"--module-path=mods", L"--upgrade-module-path=up"}},
        {L"--add-opens=a/b=c", {L"--add-opens=a/b=c"}},
        // The value of a two-word option is taken whatever it looks like.
        {L"--add-modules 'm x'", {L"--add-modules=m x"}},
        // A class path as java hands it to the JVM.
        {L"-cp a:b", {L"-Djava.class.path=a:b"}},
        {L"-classpath x --class-path y --class-path=z",
         {L"-Djava.class.path=x", L"-Djava.class.path=y", L"-Djava.class.path=z"}},
    };
    for (const auto& c : cases) {
        const Parsed parsed = parse(c.value);
        // A value that splits must not also set an error.
        EXPECT_EQ(parsed.error, L"") << c.value;
        EXPECT_EQ(parsed.options, c.options) << c.value;
    }
}

// Any word that is not an option counts as a main class, even an empty quoted one. Options naming
// a jar, a module, a version, help, a dry run, an argument file or a source are refused.
TEST(JdkJavaOptions, RefusedWithJavasWords) {
    const struct {
        const wchar_t* value;
        std::wstring error;
    } cases[] = {
        {L"-jar app.jar", L"Option -jar is not allowed" + kInVariable},
        {L"-Da=1 -m mod/Main", L"Option -m is not allowed" + kInVariable},
        {L"--module mod", L"Option --module is not allowed" + kInVariable},
        {L"--module=mod/x", L"Option --module=mod/x is not allowed" + kInVariable},
        {L"-version", L"Option -version is not allowed" + kInVariable},
        {L"--version", L"Option --version is not allowed" + kInVariable},
        {L"-h", L"Option -h is not allowed" + kInVariable},
        {L"--help", L"Option --help is not allowed" + kInVariable},
        {L"-X", L"Option -X is not allowed" + kInVariable},
        {L"--dry-run", L"Option --dry-run is not allowed" + kInVariable},
        {L"@argfile", L"Option @argfile is not allowed" + kInVariable},
        {L"--source 21", L"Option --source is not allowed" + kInVariable},
        {L"com.example.Main", L"Cannot specify main class" + kInVariable},
        {L"-cp lib Main", L"Cannot specify main class" + kInVariable},
        {L"-Da=1 ''", L"Cannot specify main class" + kInVariable},
        {L"'unterminated", L"Unmatched quote" + kInVariable},
        {L"-Dx=\"a b", L"Unmatched quote" + kInVariable},
        {L"--add-opens", L"--add-opens requires modules to be specified"},
        {L"-Da=1 --enable-native-access", L"--enable-native-access requires modules to be specified"},
        {L"-p", L"-p requires module path specification"},
        {L"--module-path", L"--module-path requires module path specification"},
        {L"-cp", L"-cp requires class path specification"},
        {L"--class-path", L"--class-path requires class path specification"},
    };
    for (const auto& c : cases) {
        const Parsed parsed = parse(c.value);
        EXPECT_EQ(parsed.error, c.error) << c.value;
        // A refusal leaves no options behind, not even the ones before the offending word.
        EXPECT_TRUE(parsed.options.empty()) << c.value;
    }
}

TEST(JdkJavaOptions, TheNoteIsJavas) {
    // The note shows the value as given, quotes kept, and still appears for an empty value.
    EXPECT_EQ(jdkJavaOptionsNote(L"-Dx=\"a b\""), L"NOTE: Picked up JDK_JAVA_OPTIONS: -Dx=\"a b\"");
    EXPECT_EQ(jdkJavaOptionsNote(L""), L"NOTE: Picked up JDK_JAVA_OPTIONS: ");
}

// ---- the file's format -------------------------------------------------------

std::string utf16le(const std::wstring& text) {
    // Writes the FF FE byte order mark, then each character's low byte and high byte, which
    // suffices for the BMP text used below.
    std::string bytes = "\xFF\xFE";
    for (wchar_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>((c >> 8) & 0xFF);
    }
    return bytes;
}

TEST(VmOptionsFile, ReadAsTheLapFileIsRead) {
    Properties properties;
    properties.setFullPathAndNameOfExe(test::native(L"/apps/report/report.bin"));
    // ${SELF_HOME} in a file expands to this path, so the expected option is built from it.
    const std::wstring home = properties.getSelfHomePath();
    const struct {
        const char* name;
        std::string bytes;
        Options options;
    } cases[] = {
        {"empty", "", {}},
        {"one option", "-Xmx2g", {L"-Xmx2g"}},
        {"comments, blanks, trimming", "# memory\n\n   -Xmx2g  \n\t# -Dno=1\n  \n-Dyes=1\n", {L"-Xmx2g", L"-Dyes=1"}},
        {"CRLF", "-Da=1\r\n-Db=2\r\n", {L"-Da=1", L"-Db=2"}},
        {"continuation", "-Dlong=a^\n  b^\n  c\n-Dnext=1", {L"-Dlong=abc", L"-Dnext=1"}},
        {"blanks inside stay", "-Dx=a b  c", {L"-Dx=a b  c"}},
        {"UTF-8", "-Dname=caf\xC3\xA9", {L"-Dname=caf\u00e9"}},
        {"UTF-8 with BOM", "\xEF\xBB\xBF-Dname=caf\xC3\xA9", {L"-Dname=caf\u00e9"}},
        {"Latin-1", "-Dname=caf\xE9", {L"-Dname=caf\u00e9"}},
        {"UTF-16LE", utf16le(L"-Dname=caf\u00e9\r\n-Xss4m\r\n"), {L"-Dname=caf\u00e9", L"-Xss4m"}},
        {"variables", "-Dhome=${SELF_HOME}\n-Dnone=${NO_SUCH}x", {L"-Dhome=" + home, L"-Dnone=x"}},
        {"NUL ends a line", std::string("-Da=1\0rest\n-Db=2", 16), {L"-Da=1", L"-Db=2"}},
    };
    // The rows show the lap file's rules. Comments and blank lines are skipped, and lines are
    // trimmed while inner blanks stay. A trailing ^ joins the next line after that line's leading
    // blanks are dropped. UTF-8 is read with or without a BOM, Latin-1 when the bytes are not
    // UTF-8, and UTF-16LE after its BOM. Unknown variables expand to nothing, and a NUL ends its
    // line. The length 16 in the NUL row keeps the bytes after the NUL, which a C string would cut
    // off.
    for (const auto& c : cases) {
        EXPECT_EQ(vmOptionsFromBytes(L"f", c.bytes, properties), c.options) << c.name;
    }
}

// Line numbers count comments and blank lines. The line is shown as written, before ${...} is
// expanded, and a continued line shows its joined text under the number of its first line.
TEST(VmOptionsFile, ALineThatIsNoOptionIsRefusedWithItsNumber) {
    Properties properties;
    const struct {
        std::string bytes;
        std::wstring error;
    } cases[] = {
        {"-Xmx1g\nXmx2g\n", L"Line 2 of the JVM options file /x/app.vmoptions is not a JVM option (an option begins "
                           L"with '-'): Xmx2g"},
        {"# c\n\n\n  tovik.main.class=x\n", L"Line 4 of the JVM options file /x/app.vmoptions is not a JVM option (an "
                                           L"option begins with '-'): tovik.main.class=x"},
        // A reference cannot make an option of a line that is none.
        {"${SELF_HOME}-x\n", L"Line 1 of the JVM options file /x/app.vmoptions is not a JVM option (an option begins "
                            L"with '-'): ${SELF_HOME}-x"},
        // A continued line is numbered by its first line.
        {"-Da=1\nb^\nc\n", L"Line 2 of the JVM options file /x/app.vmoptions is not a JVM option (an option begins "
                          L"with '-'): bc"},
    };
    for (const auto& c : cases) {
        try {
            vmOptionsFromBytes(L"/x/app.vmoptions", c.bytes, properties);
            // Reached only when no refusal was thrown.
            ADD_FAILURE() << "no refusal: " << c.bytes;
        } catch (const LauncherError& e) {
            EXPECT_EQ(e.message(), c.error);
        }
    }
}

TEST(VmOptionsFile, MoreThan64MegabytesIsRefused) {
    Properties properties;
    // One byte past the limit that PropertiesFile also uses; the message gives it as 67108864,
    // which is 64 × 1024 × 1024.
    std::string bytes(PropertiesFile::kMaxFileBytes + 1, ' ');
    try {
        vmOptionsFromBytes(L"big.vmoptions", bytes, properties);
        ADD_FAILURE() << "no refusal";
    } catch (const LauncherError& e) {
        EXPECT_EQ(e.message(), L"JVM options file larger than 64 MB (67108864 bytes): big.vmoptions");
    }
}

// What readVmOptionsFile makes of what stands at the path: its options,
// missing (no error), or the refusal that names it.
TEST(VmOptionsFile, HostileFilesAreRefusedByName) {
    test::TempDir dir;
    Properties properties;
    dir.write(L"good.vmoptions", "-Da=1\n");
    dir.mkdir(L"folder.vmoptions");
#ifndef _WIN32
    // A FIFO, a file with no permissions and a folder stand where a .vmoptions file is expected.
    const std::wstring fifo = dir.file(L"fifo.vmoptions");
    ASSERT_EQ(mkfifo(platform::posix::toUtf8(fifo).c_str(), 0600), 0);
    dir.write(L"locked.vmoptions", "-Da=1\n");
    // With mode 0 the file cannot be opened for reading, except by root.
    chmod(platform::posix::toUtf8(dir.file(L"locked.vmoptions")).c_str(), 0);
    // Root ignores permission bits, so then the locked file is read and no refusal is expected.
    const bool rootReadsAnything = geteuid() == 0;
#endif
    // Opening a FIFO for reading blocks until a writer appears, so the guard, given 30, bounds the
    // test should the reader open it and wait.
    test::HangGuard guard("reading a FIFO as a .vmoptions file", 30);
    const struct {
        const wchar_t* name;
        bool found;
        bool refused;
    } cases[] = {
        {L"good.vmoptions", true, false},
        {L"missing.vmoptions", false, false},
        {L"folder.vmoptions", true, true},
#ifndef _WIN32
        {L"fifo.vmoptions", true, true},
        {L"locked.vmoptions", true, !rootReadsAnything},
#endif
    };
    for (const auto& c : cases) {
        const std::wstring path = dir.file(c.name);
        Options options;
        try {
            // A missing file returns false without an error; a found one returns true.
            EXPECT_EQ(readVmOptionsFile(path, properties, options), c.found) << c.name;
            EXPECT_FALSE(c.refused) << c.name;
        } catch (const LauncherError& e) {
            EXPECT_TRUE(c.refused) << c.name;
            // Every kind of refusal shares one message naming the path.
            EXPECT_EQ(e.message(), L"Cannot read the JVM options file " + path +
                                       L": it is no regular file, or it cannot be opened");
        }
    }
}

// ---- the sources, their order and the heap -------------------------------------

// A record of a program in a temporary folder, its configuration's options
// given, the JVM chosen.
struct Program {
    // The program's folder; the exe, its installation's file and a user folder all go inside it.
    test::TempDir dir;
    Properties properties;
    JVMCandidate jvm;

    // Version 17.0.9 makes the JVM new enough for JDK_JAVA_OPTIONS to be read. The properties keep
    // a pointer to this object's own jvm, which lives as long as the Program.
    explicit Program(const std::wstring& exeName = L"report.exe") {
        properties.setFullPathAndNameOfExe(dir.file(exeName));
        jvm.setVersion(L"17.0.9");
        properties.setFoundJvm(&jvm);
    }
};

TEST(VmOptionSources, TheOrderLetsThePersonClosestToTheMachineWin) {
    // With 8000000 KB faked, the 10 percent maximum set below becomes -Xmx800000k.
    test::FakeMemory memory(8000000ull * 1024, 8000000ull * 1024);
    const struct {
        const char* name;
        const wchar_t* environment;  // nullptr: not set
        const char* installation;    // nullptr: no file
        const char* user;
        Options configuration;
        Options expected;  // without -Dtovik.vmoptions.user
    } cases[] = {
        {"nothing from outside", nullptr, nullptr, nullptr, {L"-Da=lap"}, {L"-Da=lap", L"-Xmx800000k"}},
        {"every source",
         L"-Da=env",
         "-Da=installation\n",
         "-Da=user\n",
         {L"-Da=lap"},
         {L"-Da=env", L"-Da=lap", L"-Xmx800000k", L"-Da=installation", L"-Da=user"}},
        {"an empty variable and empty files", L"", "", "# nothing\n", {L"-Da=lap"}, {L"-Da=lap", L"-Xmx800000k"}},
        {"the user's file alone", nullptr, nullptr, "-Xmx1g\n", {}, {L"-Xmx800000k", L"-Xmx1g"}},
    };
    for (const auto& c : cases) {
        Program program;
        Properties& p = program.properties;
        p.setMemoryMaxTotalPercent(L"10");
        for (const std::wstring& option : c.configuration) p.addJavaSystemProperty(option);
        // The installation's file sits beside report.exe, and the user's file in the user folder
        // set below.
        if (c.installation) program.dir.write(L"report.vmoptions", c.installation);
        if (c.user) program.dir.write(L"user/report.vmoptions", c.user);
        p.setVmOptionsUserDir(program.dir.file(L"user"));
        std::optional<test::ScopedEnvironment> variable;
        // Either sets the variable or, with nullptr, removes it for the scope of the row.
        if (c.environment) variable.emplace(kJdkJavaOptionsVariable, c.environment);
        else variable.emplace(kJdkJavaOptionsVariable, nullptr);
        VmOptionReading reading;
        reading.note = false;
        // As the rows show, JDK_JAVA_OPTIONS ends up first, then the configuration's options, the
        // computed heap, the installation's file, and the user's file last, so a later source
        // overrides an earlier one.
        readVmOptionSources(p, reading);
        placeVmOptionSources(p);
        placeVmOptionSources(p);  // once only
        p.addHeapSizeOptions();
        Options options = p.getJavaSystemProperties();
        // The user file's path reaches the program as a property even when the file is missing, as
        // in the first row.
        const std::wstring property = L"-Dtovik.vmoptions.user=" + program.dir.file(L"user/report.vmoptions");
        const auto found = std::find(options.begin(), options.end(), property);
        ASSERT_NE(found, options.end()) << c.name;
        // The launcher's property stands with the configuration's own options.
        EXPECT_EQ(found - options.begin(),
                  static_cast<std::ptrdiff_t>(p.vmOptionSources().environment.options.size() + c.configuration.size()))
            << c.name;
        // Removed so that the rest can be compared with the rows, which leave it out.
        options.erase(found);
        EXPECT_EQ(options, c.expected) << c.name;
    }
}

TEST(VmOptionSources, AnXssInAFileSetsTheMainThreadsStack) {
    Program program;
    program.properties.addJavaSystemProperty(L"-Xss1m");
    program.dir.write(L"report.vmoptions", "-Xss8m\n");
    test::ScopedEnvironment variable(kJdkJavaOptionsVariable, L"-Xss2m");
    // An empty user folder turns off both the user's file and its property.
    program.properties.setVmOptionsUserDir(L"");
    readVmOptionSources(program.properties, VmOptionReading{true, false});
    placeVmOptionSources(program.properties);
    // The last -Xss wins: the environment's 2m comes first, the configuration's 1m next and the
    // file's 8m last, giving 8 << 20 = 8388608 bytes.
    EXPECT_EQ(requestedStackSize(program.properties.getJavaSystemProperties()), 8u << 20);
}

TEST(VmOptionSources, AComputedInitialHeapAboveALaterMaximumIsLoweredToIt) {
    // With 4000000 KB faked, 50 percent gives -Xmx2000000k and 25 percent gives -Xms1000000k.
    test::FakeMemory memory(4000000ull * 1024, 4000000ull * 1024);
    const struct {
        const char* name;
        const char* installation;
        Options heap;  // the computed options, as they end up
    } cases[] = {
        {"no later maximum", "-Da=1\n", {L"-Xmx2000000k", L"-Xms1000000k"}},
        {"a larger later maximum", "-Xmx3g\n", {L"-Xmx2000000k", L"-Xms1000000k"}},
        {"a smaller later maximum", "-Xmx512m\n", {L"-Xmx2000000k", L"-Xms524288k"}},
        {"the last of two later maximums", "-Xmx100m\n-Xmx600m\n", {L"-Xmx2000000k", L"-Xms614400k"}},
        {"MaxHeapSize", "-XX:MaxHeapSize=256m\n", {L"-Xmx2000000k", L"-Xms262144k"}},
        {"in bytes and upper-case units", "-Xmx1G\n", {L"-Xmx2000000k", L"-Xms1000000k"}},
        {"a later maximum in kilobytes", "-Xmx300000k\n", {L"-Xmx2000000k", L"-Xms300000k"}},
        // One the JVM cannot read either: it reports it itself.
        {"an unreadable later maximum", "-Xmx12x\n", {L"-Xmx2000000k", L"-Xms1000000k"}},
        {"a later maximum below a kilobyte", "-Xmx100\n", {L"-Xmx2000000k"}},
    };
    // A later maximum lowers the initial heap only when it is smaller. 512m is 524288k, below
    // 1000000k, and becomes the -Xms, while 3g (3145728k) and 1G (1048576k) leave it alone. Of two
    // later maximums the last one counts, 600m = 614400k, and MaxHeapSize=256m gives 262144k.
    for (const auto& c : cases) {
        Program program;
        Properties& p = program.properties;
        p.setMemoryMaxTotalPercent(L"50");
        p.setMemoryInitTotalPercent(L"25");
        p.setVmOptionsUserDir(L"");
        program.dir.write(L"report.vmoptions", c.installation);
        // The variable is removed so that nothing from the environment stands before the computed
        // options.
        test::ScopedEnvironment variable(kJdkJavaOptionsVariable, nullptr);
        readVmOptionSources(p, VmOptionReading{true, false});
        placeVmOptionSources(p);
        p.addHeapSizeOptions();
        const Options& options = p.getJavaSystemProperties();
        // The computed options lead the list here, so only as many leading options as the row
        // expects are compared.
        const Options heap(options.begin(), options.begin() + static_cast<std::ptrdiff_t>(c.heap.size()));
        EXPECT_EQ(heap, c.heap) << c.name;
    }
}

TEST(VmOptionSources, AMaximumBeforeTheHeapOptionsDoesNotLowerTheInitialHeap) {
    // JDK_JAVA_OPTIONS and the configuration's own options stand before the
    // computed ones: the computed maximum wins over them.
    test::FakeMemory memory(4000000ull * 1024, 4000000ull * 1024);
    Program program;
    Properties& p = program.properties;
    p.addJavaSystemProperty(L"-Xmx10m");
    p.setMemoryMaxTotalPercent(L"50");
    p.setMemoryInitTotalPercent(L"25");
    p.setVmOptionsUserDir(L"");
    test::ScopedEnvironment variable(kJdkJavaOptionsVariable, L"-Xmx20m");
    readVmOptionSources(p, VmOptionReading{true, false});
    placeVmOptionSources(p);
    p.addHeapSizeOptions();
    // The environment's -Xmx20m comes first, then the configuration's -Xmx10m, then the computed
    // pair, with -Xms1000000k kept at 25 percent.
    EXPECT_EQ(p.getJavaSystemProperties(), (Options{L"-Xmx20m", L"-Xmx10m", L"-Xmx2000000k", L"-Xms1000000k"}));
}

TEST(VmOptionSources, TheUsersFileAndItsProperty) {
    const std::wstring settings = test::native(L"/home/ann/.config");
    const struct {
        const char* name;
        const wchar_t* exe;
        std::optional<std::wstring> userDir;  // tovik.vmoptions.user.dir
        std::wstring file;                    // relative to the program's folder when not absolute; empty: off
    } cases[] = {
        {"the settings folder", L"report.exe", std::nullopt, settings + test::native(L"/report/report.vmoptions")},
        {"another name", L"Report.bin", std::nullopt, settings + test::native(L"/Report.bin/Report.bin.vmoptions")},
        {"the key", L"report.exe", std::wstring(L"prefs"), L"prefs"},
        {"the key, empty", L"report.exe", std::wstring(), L""},
    };
    for (const auto& c : cases) {
        Program program(c.exe);
        Properties& p = program.properties;
        // Both variables point at the same folder, so the default path comes out the same on
        // either platform.
        test::ScopedEnvironment xdg(L"XDG_CONFIG_HOME", settings);
        test::ScopedEnvironment appData(L"APPDATA", settings);
        test::ScopedEnvironment variable(kJdkJavaOptionsVariable, nullptr);
        // Left unset, the key leaves the default in the settings folder, named as fileNameBeside
        // names files: report.exe gives report/report.vmoptions, and Report.bin gives
        // Report.bin/Report.bin.vmoptions.
        if (c.userDir) p.setVmOptionsUserDir(*c.userDir);
        readVmOptionSources(p, VmOptionReading{true, false});
        std::wstring expected = c.file;
        // A relative key is taken from the program's folder. substr(0, 6) gives report, the name
        // that every row with a key uses.
        if (c.userDir && !c.userDir->empty())
            expected = program.dir.file(*c.userDir + L"/" + std::wstring(c.exe).substr(0, 6) + L".vmoptions");
        EXPECT_EQ(p.vmOptionSources().userFile, expected) << c.name;
        const Options& options = p.getJavaSystemProperties();
        // Reading alone adds just the property naming the user's file, and nothing when that file
        // is off.
        if (expected.empty()) EXPECT_TRUE(options.empty()) << c.name;
        else EXPECT_EQ(options, Options{L"-Dtovik.vmoptions.user=" + expected}) << c.name;
    }
}

TEST(VmOptionSources, AServiceReadsNeitherTheUsersFileNorSaysWhereItIs) {
    Program program;
    program.dir.write(L"report.vmoptions", "-Dinstallation=1\n");
    program.dir.write(L"user/report.vmoptions", "-Duser=1\n");
    program.properties.setVmOptionsUserDir(program.dir.file(L"user"));
    test::ScopedEnvironment variable(kJdkJavaOptionsVariable, L"-Denv=1");
    // With false as its first value, the reading skips the user's file and records no path for it.
    // The environment and the installation's file are still used.
    readVmOptionSources(program.properties, VmOptionReading{false, false});
    placeVmOptionSources(program.properties);
    EXPECT_EQ(program.properties.getJavaSystemProperties(), (Options{L"-Denv=1", L"-Dinstallation=1"}));
    EXPECT_EQ(program.properties.vmOptionSources().userFile, L"");
}

TEST(VmOptionSources, JdkJavaOptionsIsNotReadForAJvmKnownToBeJava8OrOlder) {
    const struct {
        const wchar_t* version;
        bool read;
    } cases[] = {
        {L"1.8.0_301", false}, {L"1.7.0", false}, {L"9", true}, {L"17.0.9", true}, {L"", true}, {L"unknown", true},
    };
    // An empty or unreadable version counts as new enough, so the variable is read.
    for (const auto& c : cases) {
        Program program;
        program.jvm.setVersion(c.version);
        program.properties.setVmOptionsUserDir(L"");
        test::ScopedEnvironment variable(kJdkJavaOptionsVariable, L"-Denv=1");
        readVmOptionSources(program.properties, VmOptionReading{true, false});
        EXPECT_EQ(program.properties.vmOptionSources().environment.read, c.read) << c.version;
        // Reading does not place options, and the user's file is off, so the list stays empty
        // whatever was read.
        EXPECT_EQ(program.properties.getJavaSystemProperties().empty(), true) << c.version;
    }
}

TEST(VmOptionSources, FailuresAreShownWithTheirReason) {
    Program program;
    program.properties.setVmOptionsUserDir(L"");
    program.dir.write(L"report.vmoptions", "-Da=1\n\nnot an option\n");
    {
        test::ScopedEnvironment variable(kJdkJavaOptionsVariable, nullptr);
        // The reported text puts the prefix Error in Java launcher. before the refusal's message.
        EXPECT_EQ(test::reportedText([&] { readVmOptionSources(program.properties, VmOptionReading{true, false}); }),
                  L"Error in Java launcher. Line 3 of the JVM options file " + program.dir.file(L"report.vmoptions") +
                      L" is not a JVM option (an option begins with '-'): not an option");
    }
    Program other;
    test::ScopedEnvironment variable(kJdkJavaOptionsVariable, L"-jar x.jar");
    EXPECT_EQ(test::reportedText([&] { readVmOptionSources(other.properties, VmOptionReading{true, false}); }),
              L"Error in Java launcher. Option -jar is not allowed in environment variable JDK_JAVA_OPTIONS");
}

TEST(VmOptionSources, TheDebugLogNamesEverySource) {
    Program program;
    program.dir.write(L"report.vmoptions", "-Da=1\n-Db=2\n");
    program.properties.setVmOptionsUserDir(program.dir.file(L"user"));
    test::ScopedEnvironment variable(kJdkJavaOptionsVariable, L"-Denv=1");
    readVmOptionSources(program.properties, VmOptionReading{true, false});
    // There is one line for each of the three sources, saying what was read, or that it was
    // missing, not set or off with its reason. The user's file shows as missing even though its
    // folder was never created.
    EXPECT_EQ(program.properties.vmOptionSources().debugLines(),
              (Options{L"JVM options, JDK_JAVA_OPTIONS: read: -Denv=1",
                       L"JVM options, the installation's file " + program.dir.file(L"report.vmoptions") +
                           L": read: -Da=1 -Db=2",
                       L"JVM options, the user's file " + program.dir.file(L"user/report.vmoptions") + L": missing"}));
    Program off;
    off.properties.setVmOptionsUserDir(L"");
    test::ScopedEnvironment unset(kJdkJavaOptionsVariable, nullptr);
    readVmOptionSources(off.properties, VmOptionReading{true, false});
    EXPECT_EQ(off.properties.vmOptionSources().debugLines(),
              (Options{L"JVM options, JDK_JAVA_OPTIONS: not set",
                       L"JVM options, the installation's file " + off.dir.file(L"report.vmoptions") + L": missing",
                       L"JVM options, the user's file: off: tovik.vmoptions.user.dir is empty"}));
}

TEST(VmOptionSources, TheInstallationsFileIsNamedAsTheLapFileIs) {
    const struct {
        const wchar_t* exe;
        const wchar_t* file;
    } cases[] = {
        {L"Report.exe", L"Report.vmoptions"}, {L"report.EXE", L"report.vmoptions"},
        {L"report.bin", L"report.bin.vmoptions"}, {L"report", L"report.vmoptions"},
    };
    // Only an .exe extension is dropped, in any case. Other extensions stay, with .vmoptions
    // appended, and a name without an extension just gains it.
    for (const auto& c : cases) EXPECT_EQ(PropertiesFile::fileNameBeside(c.exe, L".vmoptions"), c.file) << c.exe;
}

}  // namespace
}  // namespace tovik
