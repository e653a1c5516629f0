// A program that carries its main jar: the record of where the jar lies
// (TOVIK_JAR), the configuration of such a program (none needed,
// tovik.main.jar refused, a damaged record), and the launch of the jar from
// the program's file, whole, cut short or with its record edited.
#include <algorithm>
#include <string>
#include <vector>

#include "FakeJvmLaunch.h"
#include "PackTestSupport.h"
#include "TestSupport.h"
#include "ZipBuilder.h"
#include "config/EmbeddedJar.h"
#include "config/Properties.h"
#include "config/PropertiesFile.h"
#include "jvm/JVMCandidate.h"

namespace tovik {
namespace {

using test::FakeJvmLaunch;
using test::Record;

// Each program that programWith builds puts its jar at this offset, which is also the offset in
// its record. The cut and moved-offset cases below count from it; for example "an offset moved
// back" points 40 bytes into the image.
constexpr std::size_t kImageSize = 1536;   // what stands before the jar
// This trailing block stays well under the 64 KB in which the JVM looks for the jar's end record.
// The 70000-byte case below goes past that limit.
constexpr std::size_t kSignatureSize = 6000;  // what a signature puts after it

// The manifest is the only entry the tests vary. The class and png entries only give the zip more
// than one entry, with bytes that are not checked.
std::string jarBytes(const std::string& manifest) {
    test::ZipBuilder zip;
    zip.add("META-INF/MANIFEST.MF", manifest, test::ZipBuilder::kDeflated, true);
    zip.add("a/b/App.class", "not really a class");
    zip.add("splash.png", "PNG bytes");
    return zip.finish();
}

// The program's file: an "image", the jar, and a "signature" after it.
struct Program {
    std::string bytes;
    EmbeddedJar record;
};

// The record covers exactly the jar's bytes. For example, a 500-byte jar gives a file of 1536 +
// 500 + 6000 = 8036 bytes, with the record at offset 1536 and length 500.
Program programWith(const std::string& jar, std::size_t after = kSignatureSize) {
    return {std::string(kImageSize, 'I') + jar + std::string(after, 'S'), EmbeddedJar(kImageSize, jar.size())};
}

// The offset 0x0123456789AB needs more than 32 bits, and the length 0x7FFFFFFF is the largest one
// accepted, since 0x80000000 is refused below. The offset is read as an 8-byte field at byte 16
// and the length at byte 24.
TEST(EmbeddedJarRecord, IsReadBackAsWrittenAndThirtyTwoBytesLong) {
    const EmbeddedJar jar(0x0123456789ABull, 0x7FFFFFFF);
    const std::string record = jar.record();
    ASSERT_EQ(record.size(), EmbeddedJar::kRecordSize);
    EXPECT_EQ(record.substr(0, 8), "TOVIKJAR");
    EXPECT_EQ(test::getField(record, 16, 8), 0x0123456789ABull);
    EXPECT_EQ(test::getField(record, 24, 8), 0x7FFFFFFFull);
    EmbeddedJar read;
    ASSERT_TRUE(EmbeddedJar::read(record, read));
    EXPECT_EQ(read.offset(), jar.offset());
    EXPECT_EQ(read.length(), jar.length());
}

// The splices show the layout these cases break: bytes 8 to 11 hold the format and bytes 12 to 15
// a reserved field that must be zero.
TEST(EmbeddedJarRecord, AnythingButAWholeRecordIsRefused) {
    const std::string good = EmbeddedJar(4096, 1000).record();
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"cut short", good.substr(0, 31)},
        {"one byte more", good + "x"},
        {"another marker", "TOVIKJAX" + good.substr(8)},
        {"another format", good.substr(0, 8) + std::string("\x02\0\0\0", 4) + good.substr(12)},
        {"a nonzero reserved field", good.substr(0, 12) + std::string("\x01\0\0\0", 4) + good.substr(16)},
        {"no length", EmbeddedJar(4096, 0).record()},
        {"longer than 2 GB", EmbeddedJar(4096, 0x80000000ull).record()},
        {"an end beyond 64 bits", EmbeddedJar(UINT64_MAX - 10, 11).record()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The target starts as (7, 7), so a refused read is shown to leave it as it was.
        EmbeddedJar read(7, 7);
        EXPECT_FALSE(EmbeddedJar::read(c.bytes, read));
        EXPECT_EQ(read.offset(), 7u);  // untouched
    }
    // An offset of UINT64_MAX - 10 with length 10 ends exactly at UINT64_MAX and is accepted. One
    // byte more (length 11) is the refused "end beyond 64 bits" case.
    EmbeddedJar read;
    EXPECT_TRUE(EmbeddedJar::read(EmbeddedJar(UINT64_MAX - 10, 10).record(), read));
}

// The configuration load of a program at `exe`, with what the program carries.
struct Load {
    test::TempDir dir;
    JVMCandidate jvm;
    Properties properties;
    // exe is initialised from dir, so dir must stay declared before it; members are initialised in
    // declaration order.
    std::wstring exe = dir.file(L"MyTool.exe");
    // This counts calls to the JVM chooser. The chooser returns &jvm so that getFoundJvm can be
    // compared by address.
    int chosen = 0;

    Load() { properties.setFullPathAndNameOfExe(exe); }
    // embedded is the configuration the program carries (nullopt for none). record is the raw jar
    // record (nullopt for a program without a jar).
    void run(const std::optional<std::string>& embedded, const std::optional<std::string>& record) {
        PropertiesFile file(properties, [&](Properties&) {
            ++chosen;
            return &jvm;
        });
        file.loadProgramConfiguration(embedded, record);
    }
};

TEST(BuiltInJarConfiguration, WithoutAnyConfigurationEverySettingKeepsItsDefault) {
    test::RecordingErrorSink sink;
    Load load;
    load.run(std::nullopt, EmbeddedJar(4096, 1234).record());
    EXPECT_EQ(load.chosen, 1);  // the JVM is still chosen, by the defaults
    EXPECT_EQ(load.properties.getFoundJvm(), &load.jvm);
    // With a built-in jar, the main jar is the program's own file.
    EXPECT_EQ(load.properties.getMainJar(), load.exe);
    ASSERT_TRUE(load.properties.getBuiltInJar().has_value());
    EXPECT_EQ(load.properties.getBuiltInJar()->offset(), 4096u);
    EXPECT_EQ(load.properties.getBuiltInJar()->length(), 1234u);
    EXPECT_TRUE(load.properties.getMainClass().empty());
    EXPECT_TRUE(load.properties.getJavaSystemProperties().empty());
    EXPECT_TRUE(load.properties.getConfigurationFile().empty());
    EXPECT_TRUE(test::contains(load.properties.toString(),
                               L",m_mainJar=" + load.exe + L",m_mainJarBuiltIn=1234 bytes at offset 4096 of the program,"));
    // The sink collects reported errors; empty means the load reported nothing.
    EXPECT_TRUE(sink.texts.empty());
}

TEST(BuiltInJarConfiguration, AnEmbeddedConfigurationOrAFileBesideItIsReadAsToday) {
    {
        test::RecordingErrorSink sink;
        Load load;
        load.dir.write(L"MyTool.lap", "-Dfrom=file\n");
        // When both exist, the embedded configuration is used. The -Dfrom=file line of MyTool.lap
        // does not appear among the properties.
        load.run(std::string("tovik.main.class=a.Embedded\n-Xmx64m\n"), EmbeddedJar(4096, 10).record());
        EXPECT_EQ(load.properties.getMainClass(), L"a.Embedded");
        EXPECT_EQ(load.properties.getJavaSystemProperties(), std::vector<std::wstring>{L"-Xmx64m"});
        EXPECT_EQ(load.properties.getConfigurationFile(), load.exe + L" (embedded configuration)");
        EXPECT_EQ(load.properties.getMainJar(), load.exe);
    }
    {
        test::RecordingErrorSink sink;
        Load load;
        load.dir.write(L"MyTool.lap", "-Dfrom=file\n");
        // Without an embedded configuration, the file named after the program and lying beside it
        // is read.
        load.run(std::nullopt, EmbeddedJar(4096, 10).record());
        EXPECT_EQ(load.properties.getJavaSystemProperties(), std::vector<std::wstring>{L"-Dfrom=file"});
        EXPECT_EQ(load.properties.getConfigurationFile(), load.dir.file(L"MyTool.lap"));
        EXPECT_EQ(load.properties.getMainJar(), load.exe);
    }
    // Without a jar the file stays required.
    Load load;
    // With neither an embedded configuration nor a jar record, the missing MyTool.lap is the
    // error.
    EXPECT_EQ(test::reportedText([&] { load.run(std::nullopt, std::nullopt); }),
              L"Error in Java launcher. Could not open file " + load.dir.file(L"MyTool.lap"));
}

TEST(BuiltInJarConfiguration, TovikMainJarIsAConfigurationErrorThatSaysWhy) {
    const std::wstring expected =
        L"Error in Java launcher. tovik.main.jar is set in the configuration of {exe}, whose main jar is built into "
        L"the program: remove tovik.main.jar (or pack the program with --no-jar to run a jar beside it)";
    // The same message is expected whether tovik.main.jar comes from the embedded configuration or
    // from the file beside the program.
    for (bool embedded : {true, false}) {
        SCOPED_TRACE(embedded);
        Load load;
        if (!embedded) load.dir.write(L"MyTool.lap", "tovik.main.jar=other.jar\n");
        std::wstring message = expected;
        // "{exe}" is five characters long, and they are replaced by the program's path.
        message.replace(message.find(L"{exe}"), 5, load.exe);
        EXPECT_EQ(test::reportedText([&] {
                      load.run(embedded ? std::optional<std::string>("tovik.main.jar=other.jar\n") : std::nullopt,
                               EmbeddedJar(4096, 10).record());
                  }),
                  message);
    }
    // A program without a jar takes it as ever.
    test::RecordingErrorSink sink;
    Load load;
    // Without a record, tovik.main.jar resolves against the program's folder, and no built-in jar
    // is set.
    load.run(std::string("tovik.main.jar=other.jar\n"), std::nullopt);
    EXPECT_EQ(load.properties.getMainJar(), load.dir.file(L"other.jar"));
    EXPECT_FALSE(load.properties.getBuiltInJar().has_value());
}

TEST(BuiltInJarConfiguration, ADamagedRecordIsACorruptJarNamingTheProgram) {
    // These are an empty record, the marker alone (8 bytes) and a zero length, each refused as in
    // the record tests.
    for (const std::string& record : {std::string(), std::string("TOVIKJAR"), EmbeddedJar(4096, 0).record()}) {
        Load load;
        EXPECT_EQ(test::reportedText([&] { load.run(std::nullopt, record); }),
                  L"Error in Java launcher. Invalid or corrupt jarfile " + load.exe);
        EXPECT_EQ(load.chosen, 0);  // before anything else
    }
}

// A launch of the program's built-in jar against the test JVM.
struct BuiltInLaunch {
    FakeJvmLaunch fake;
    std::wstring exe = fake.dir().file(L"MyTool.exe");

    explicit BuiltInLaunch(const Program& program) {
        // The program's bytes become the file that the launch reads the jar from.
        fake.dir().write(L"MyTool.exe", program.bytes);
        fake.properties.setFullPathAndNameOfExe(exe);
        // The main class is cleared so that the jar's manifest decides it unless a test sets one.
        fake.properties.setMainClass(L"");
        fake.properties.setBuiltInJar(program.record);
    }
    // This collects the text of each "option" record, i.e. every JVM option the fake launch saw.
    std::vector<std::string> options() {
        std::vector<std::string> list;
        for (const Record& r : fake.recordsNamed("option")) list.push_back(r.at(1));
        return list;
    }
};

TEST(BuiltInJarLaunch, RunsAsTheProgramNamedAsItsMainJarWould) {
    const std::string manifest = "Manifest-Version: 1.0\r\nMain-Class: a.b.App\r\nAdd-Opens: java.base/java.lang\r\n"
                                 "Launcher-Agent-Class: a.b.Agent\r\n\r\n";
    BuiltInLaunch launch(programWith(jarBytes(manifest)));
    launch.fake.dir().write(L"lib/more.jar", "");
    // Jars of lib join the class path after the program itself; the check at 414 expects the
    // program first, then lib/more.jar.
    launch.fake.properties.addJarsToClasspath(launch.fake.dir().file(L"lib"), false);
    EXPECT_EQ(launch.fake.launch(), 0);
    const auto calls = launch.fake.recordsNamed("call");
    // The three calls come in order: the launcher agent, the Add-Opens entry, then the manifest's
    // main class.
    ASSERT_EQ(calls.size(), 3u);
    // The agent is loaded from the program, as from a jar of its own.
    EXPECT_EQ(calls[0], (Record{"call", "sun/instrument/InstrumentationImpl", "loadAgent", "(Ljava/lang/String;)V",
                                "main", test::narrow(launch.exe)}));
    // Field 5 of the second call carries the Add-Opens value from the manifest.
    EXPECT_EQ(calls[1].at(5), "java.base/java.lang");
    EXPECT_EQ(calls[2].at(1), "a/b/App");
    const std::vector<std::string> options = launch.options();
    const std::string sep(1, static_cast<char>(platform::kPathListSeparator));
    EXPECT_NE(std::find(options.begin(), options.end(),
                        "-Djava.class.path=" + test::narrow(launch.exe) + sep +
                            test::narrow(launch.fake.dir().file(L"lib/more.jar"))),
              options.end());
    // sun.java.command names the program, where a jar beside it would be named.
    EXPECT_NE(std::find(options.begin(), options.end(), "-Dsun.java.command=" + test::narrow(launch.exe)),
              options.end());
}

TEST(BuiltInJarLaunch, AConfiguredMainClassMakesTheProgramOnlyTheFirstClassPathEntry) {
    BuiltInLaunch launch(programWith(jarBytes("Manifest-Version: 1.0\r\nMain-Class: a.b.App\r\n\r\n")));
    // A configured main class is used instead of the manifest's Main-Class.
    launch.fake.properties.setMainClass(L"a.b.Main");
    EXPECT_EQ(launch.fake.launch(), 0);
    EXPECT_EQ(launch.fake.recordsNamed("call").at(0).at(1), "a/b/Main");
    const std::vector<std::string> options = launch.options();
    // No jars are added here, so the class path is the program alone.
    EXPECT_NE(std::find(options.begin(), options.end(), "-Djava.class.path=" + test::narrow(launch.exe)),
              options.end());
}

TEST(BuiltInJarLaunch, AJarThatDoesNotFitTheFileFailsBeforeTheJvmStarts) {
    const std::string jar = jarBytes("Manifest-Version: 1.0\r\nMain-Class: a.b.App\r\n\r\n");
    const Program whole = programWith(jar);
    struct Case {
        const char* what;
        std::string bytes;
        EmbeddedJar record;
    } cases[] = {
        {"cut within the jar", whole.bytes.substr(0, kImageSize + jar.size() - 30), whole.record},
        {"cut before the jar", whole.bytes.substr(0, kImageSize - 1), whole.record},
        {"an offset moved on", whole.bytes, EmbeddedJar(kImageSize + 7, jar.size())},
        {"an offset moved back", whole.bytes, EmbeddedJar(kImageSize - 40, jar.size())},
        {"a length cut", whole.bytes, EmbeddedJar(kImageSize, jar.size() - 1)},
        {"a length beyond the file", whole.bytes, EmbeddedJar(kImageSize, whole.bytes.size())},
        {"an offset beyond the file", whole.bytes, EmbeddedJar(whole.bytes.size() + 1, 10)},
        {"the jar's bytes not a zip", std::string(whole.bytes.size(), 'x'), whole.record},
        // The JVM reads the jar from the file as a whole: it finds the end
        // record only within the last 64 KB.
        {"more than 64 KB after the jar", programWith(jar, 70000).bytes, whole.record},
    };
    // Every case is expected to fail with the same corrupt-jar message naming the program,
    // whatever broke the fit.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BuiltInLaunch launch(Program{c.bytes, c.record});
        EXPECT_EQ(launch.fake.launchFailure(), L"Error in Java launcher. Invalid or corrupt jarfile " + launch.exe);
        // No "create" record means the JVM was never created.
        EXPECT_TRUE(launch.fake.recordsNamed("create").empty());
    }
}

TEST(BuiltInJarLaunch, TheDebugLogSaysTheMainJarIsBuiltIntoTheProgram) {
    BuiltInLaunch launch(programWith(jarBytes("Manifest-Version: 1.0\r\nMain-Class: a.b.App\r\n\r\n")));
    const std::wstring log = launch.fake.dir().file(L"debug.log");
    // A debug file makes the launch write its log there.
    launch.fake.properties.setDebugFile(log);
    EXPECT_EQ(launch.fake.launch(), 0);
    std::string text;
    ASSERT_TRUE(platform::readFileBytes(log, text));
    EXPECT_NE(text.find("Tovik "), std::string::npos);
    EXPECT_NE(text.find(", no configuration"), std::string::npos);
    // The log gives the record's length and the offset kImageSize at which programWith placed the
    // jar.
    EXPECT_NE(text.find("The main jar is built into the program: " + test::narrow(launch.exe) + ", " +
                        std::to_string(launch.fake.properties.getBuiltInJar()->length()) + " bytes at offset " +
                        std::to_string(kImageSize)),
              std::string::npos);
    // The properties dump, with its built-in jar field, is written to the log as well.
    EXPECT_NE(text.find(",m_mainJarBuiltIn="), std::string::npos);
}

}  // namespace
}  // namespace tovik
