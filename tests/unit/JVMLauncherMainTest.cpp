// Which main the launch runs (the rules of JDK 25 on every JVM), main jars, the
// launch's hooks and an exception out of main, against the test JVM library.
#include <algorithm>
#include <string>
#include <vector>

#include "config/Properties.h"
#include "FakeJvmLaunch.h"
#include "launch/JVMLauncher.h"
#include "platform/Files.h"
#include "TestSupport.h"
#include "ZipBuilder.h"

namespace tovik {
namespace {

using test::FakeJvmLaunch;
using test::Record;

// The JNI signature of a method that takes one String[] and returns void.
const std::string kArgs = "([Ljava/lang/String;)V";

// The environment variable chooses which kind of main the test JVM library's class declares. Each
// call record holds the class, the method name, the signature and the thread name, and then the
// argument count for a main that takes arguments.
TEST(MainMethod, EveryKindThatJavaRunsIsCalledTheWayJavaCallsIt) {
    struct Case {
        const wchar_t* kind;
        std::string signature;
        bool instance;  // made with the constructor, then called on the object
    } cases[] = {
        {L"static", kArgs, false},
        {L"static-noargs", "()V", false},
        {L"instance", kArgs, true},
        {L"instance-noargs", "()V", true},
        // A private main(String[]) is not usable; main() is the next kind.
        {L"private-and-noargs", "()V", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind, c.kind + wcslen(c.kind)));
        FakeJvmLaunch fake;
        // The variable is set only for this loop pass, and each case gets a new fake launch, so no
        // record or setting leaks between cases.
        test::ScopedEnvironment kind(L"TOVIK_TESTJVM_MAIN_KIND", c.kind);
        fake.setArguments({L"one"});
        EXPECT_EQ(fake.launch(), 0);
        const auto calls = fake.recordsNamed("call");
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0][1], "a/b/Main");
        EXPECT_EQ(calls[0][2], "main");
        EXPECT_EQ(calls[0][3], c.signature);
        EXPECT_EQ(calls[0][4], "main");  // on the thread that created the JVM
        if (c.signature == kArgs) {
            EXPECT_EQ(calls[0].at(5), "1");  // the array with the one argument
        }
        const auto made = fake.recordsNamed("new-object");
        // Only an instance main needs an object, made with the no-argument constructor on the same
        // thread. A static main must not build one.
        if (c.instance) {
            ASSERT_EQ(made.size(), 1u);
            EXPECT_EQ(made[0], (Record{"new-object", "a/b/Main", "()V", "main"}));
        } else {
            EXPECT_TRUE(made.empty());
        }
        EXPECT_EQ(fake.recordsNamed("destroy").size(), 1u);
        EXPECT_TRUE(fake.recordsNamed("describe").empty());  // "no such method" only meant "try the next kind"
    }
}

// Each kind ends in a refusal before main runs. For the abstract class and the unusable
// constructors, the refusal also comes before any object is made.
TEST(MainMethod, NoUsableMainGivesTheirMessages) {
    struct Case { const wchar_t* kind; std::wstring message; } cases[] = {
        {L"none", L"Cannot find main method in Java class."},
        {L"private", L"Cannot find main method in Java class."},
        {L"abstract", L"Cannot run the instance main method of the abstract Java class a/b/Main"},
        {L"private-constructor",
         L"The instance main method needs a non-private constructor without arguments in Java class a/b/Main"},
        {L"no-constructor",
         L"The instance main method needs a non-private constructor without arguments in Java class a/b/Main"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind, c.kind + wcslen(c.kind)));
        FakeJvmLaunch fake;
        test::ScopedEnvironment kind(L"TOVIK_TESTJVM_MAIN_KIND", c.kind);
        // launchFailure gives the text of the refusal, which always carries the "Error in Java
        // launcher. " prefix.
        EXPECT_EQ(fake.launchFailure(), L"Error in Java launcher. " + c.message);
        EXPECT_TRUE(fake.recordsNamed("call").empty());
        EXPECT_TRUE(fake.recordsNamed("new-object").empty());
        EXPECT_TRUE(fake.recordsNamed("describe").empty());
    }
}

TEST(MainMethod, AnExceptionOutOfMainGoesToTheThreadsHandler) {
    // The hooks passed are an empty before-main hook and an end hook. The end hook records the
    // exit code, which must be 1 after the exception.
    FakeJvmLaunch fake(L"main-exception");
    int ended = -1;
    EXPECT_EQ(fake.launchFailure({{}, [&](int code) { ended = code; }}),
              L"Error in Java launcher. Error occured while calling main method in Java class a/b/Main");
    // Detaching the thread with the exception pending hands it to the thread's
    // uncaught-exception handler, as `java` does; describing would bypass it.
    EXPECT_EQ(fake.recordsNamed("detach"), (std::vector<Record>{{"detach", "main", "pending test/FakeException"}}));
    // No describe record means the launcher never prints the exception itself.
    EXPECT_TRUE(fake.recordsNamed("describe").empty());
    EXPECT_EQ(ended, 1);
}

// With an empty main class and no main jar, nothing is left to run.
TEST(MainClass, NoneConfiguredIsSaidSoBeforeAnyJvmLoads) {
    FakeJvmLaunch fake;
    fake.properties.setMainClass(L"");
    EXPECT_EQ(fake.launchFailure(), L"Error in Java launcher. No main class is configured: set tovik.main.class, "
                                    L"or tovik.main.jar to a jar that names one.");
    // No records at all means the test JVM library was never touched.
    EXPECT_TRUE(fake.records().empty());
}

// The before-main hook must see no call yet, and the end hook must see the JVM already destroyed.
// Both entries must be in the list, in this order and once each.
TEST(LaunchHooks, BeforeMainAndTheEndAreHeardOnceInOrder) {
    FakeJvmLaunch fake;
    std::vector<std::string> heard;
    const int code = fake.launch({[&] { heard.push_back("before main, calls so far: " +
                                                         std::to_string(fake.recordsNamed("call").size())); },
                                  [&](int end) { heard.push_back("end " + std::to_string(end) + ", destroyed " +
                                                                 std::to_string(fake.recordsNamed("destroy").size())); }});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(heard, (std::vector<std::string>{"before main, calls so far: 0", "end 0, destroyed 1"}));
    // A host that listens for the end gives the JVM its exit and abort hooks.
    const auto options = fake.recordsNamed("option");
    // The hooks are the last two options. Their third field is "extra" because they carry the hook
    // in the option's extra information, where other options show "-".
    ASSERT_GE(options.size(), 2u);
    EXPECT_EQ(options[options.size() - 2], (Record{"option", "exit", "extra"}));
    EXPECT_EQ(options.back(), (Record{"option", "abort", "extra"}));
}

TEST(LaunchHooks, WithoutAHostTheJvmGetsNoHooks) {
    FakeJvmLaunch fake;
    EXPECT_EQ(fake.launch(), 0);
    // Every option then shows "-" in that field, so neither the exit nor the abort hook is passed.
    for (const Record& option : fake.recordsNamed("option")) EXPECT_EQ(option.at(2), "-") << option.at(1);
}

// A jar in the fake launch's folder, with the manifest lines given.
std::wstring writeJar(FakeJvmLaunch& fake, const std::wstring& name, const std::string& manifest) {
    // The manifest is deflated. The class file is not a real class, since only the test JVM
    // library sees it, and the splash entry gives the jar-splash tests their 9 bytes.
    test::ZipBuilder zip;
    zip.add("META-INF/MANIFEST.MF", manifest, test::ZipBuilder::kDeflated);
    zip.add("a/b/App.class", "not really a class");
    zip.add("splash.png", "PNG bytes");
    fake.dir().write(name, zip.finish());
    return fake.dir().file(name);
}

TEST(MainJar, TheManifestNamesTheMainClassAndTheJarComesFirstOnTheClassPath) {
    FakeJvmLaunch fake;
    fake.properties.setMainClass(L"");
    // The spaces around the class name are trimmed, so the class searched for is a/b/App.
    const std::wstring jar = writeJar(fake, L"app.jar", "Manifest-Version: 1.0\r\nMain-Class:  a.b.App \r\n\r\n");
    fake.dir().write(L"lib/more.jar", "");
    fake.properties.setMainJar(jar);
    // The empty lib/more.jar joins the class path after the main jar, joined with the platform's
    // list separator.
    fake.properties.addJarsToClasspath(fake.dir().file(L"lib"), false);
    fake.setArguments({L"x"});
    EXPECT_EQ(fake.launch(), 0);
    EXPECT_EQ(fake.recordsNamed("find-class").at(0).at(1), "a/b/App");
    EXPECT_EQ(fake.recordsNamed("call").at(0).at(1), "a/b/App");
    std::vector<std::string> options;
    for (const Record& r : fake.recordsNamed("option")) options.push_back(r.at(1));
    const std::string sep(1, static_cast<char>(platform::kPathListSeparator));
    EXPECT_NE(std::find(options.begin(), options.end(),
                        "-Djava.class.path=" + test::narrow(jar) + sep + test::narrow(fake.dir().file(L"lib/more.jar"))),
              options.end());
    // jps and its kin name the jar, as for `java -jar`.
    EXPECT_NE(std::find(options.begin(), options.end(), "-Dsun.java.command=" + test::narrow(jar) + " x"), options.end());
}

TEST(MainJar, AMainClassWrittenWithSlashesIsFoundAsWell) {
    FakeJvmLaunch fake;
    fake.properties.setMainClass(L"");
    // A name mixing slashes and dots still becomes a/b/App.
    fake.properties.setMainJar(writeJar(fake, L"app.jar", "Manifest-Version: 1.0\r\nMain-Class: a/b.App\r\n\r\n"));
    EXPECT_EQ(fake.launch(), 0);
    EXPECT_EQ(fake.recordsNamed("find-class").at(0).at(1), "a/b/App");
    EXPECT_EQ(fake.recordsNamed("call").at(0).at(1), "a/b/App");
}

// The configured main class is kept, so the jar is only put on the class path.
TEST(MainJar, AConfiguredMainClassWinsAndTheJarIsOnlyPutFirst) {
    FakeJvmLaunch fake;
    const std::wstring jar = writeJar(fake, L"app.jar",
                                      "Manifest-Version: 1.0\r\nMain-Class: a.b.App\r\nAdd-Opens: java.base/java.lang\r\n"
                                      "SplashScreen-Image: splash.png\r\n\r\n");
    fake.properties.setMainJar(jar);
    fake.useFixtureSplash();
    EXPECT_EQ(fake.launch(), 0);
    // As `java -cp app.jar a.b.Main`: the manifest asks nothing of the launch.
    const auto calls = fake.recordsNamed("call");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls.at(0).at(1), "a/b/Main");
    // The manifest's splash image is not loaded. Only one call means its Add-Opens was not applied
    // either.
    EXPECT_TRUE(fake.recordsNamed("splash-load-memory").empty());
    bool named = false;
    // The command property names the configured class rather than the jar.
    for (const Record& r : fake.recordsNamed("option")) named |= r.at(1) == "-Dsun.java.command=a.b.Main";
    EXPECT_TRUE(named);
}

TEST(MainJar, WhatTheManifestAsksIsDoneByTheJvmsOwnCode) {
    FakeJvmLaunch fake;
    fake.properties.setMainClass(L"");
    const std::wstring jar = writeJar(fake, L"app.jar",
                                      "Manifest-Version: 1.0\r\nMain-Class: a.b.App\r\n"
                                      "Launcher-Agent-Class: a.b.Agent\r\n"
                                      "Add-Exports: java.base/sun.nio.ch\r\n"
                                      "Add-Opens: java.base/java.lang java.base/java.util\r\n"
                                      "Enable-Native-Access: ALL-UNNAMED\r\n\r\n");
    fake.properties.setMainJar(jar);
    EXPECT_EQ(fake.launch(), 0);
    const auto calls = fake.recordsNamed("call");
    // Four calls into the JVM's own classes come before main, in this order: the agent, then
    // Add-Exports, then Add-Opens, then native access.
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0], (Record{"call", "sun/instrument/InstrumentationImpl", "loadAgent", "(Ljava/lang/String;)V",
                                "main", test::narrow(jar)}));
    EXPECT_EQ(calls[1], (Record{"call", "sun/launcher/LauncherHelper", "addExportsOrOpens", "(Ljava/lang/String;Z)V",
                                "main", "java.base/sun.nio.ch", "0"}));
    EXPECT_EQ(calls[2], (Record{"call", "sun/launcher/LauncherHelper", "addExportsOrOpens", "(Ljava/lang/String;Z)V",
                                "main", "java.base/java.lang java.base/java.util", "1"}));
    EXPECT_EQ(calls[3], (Record{"call", "jdk/internal/module/Modules", "addEnableNativeAccessToAllUnnamed", "()V", "main"}));
    EXPECT_EQ(calls[4].at(1), "a/b/App");  // then main
}

// The debug log must report a startup cache decision in both cases. The reason naming the agent
// may appear only when the jar itself runs.
TEST(MainJar, OnlyAJarThatRunsKeepsTheStartupCacheOffForItsAgent) {
    // With a main class of its own the jar's Launcher-Agent-Class never
    // starts, so it keeps nothing off.
    for (const bool runsJar : {true, false}) {
        SCOPED_TRACE(runsJar ? "the jar runs" : "the jar is only on the class path");
        FakeJvmLaunch fake;
        if (runsJar) fake.properties.setMainClass(L"");
        const std::wstring jar = writeJar(fake, L"app.jar",
                                          "Manifest-Version: 1.0\r\nMain-Class: a.b.App\r\n"
                                          "Launcher-Agent-Class: a.b.Agent\r\n\r\n");
        fake.properties.setMainJar(jar);
        fake.properties.setStartupCache(L"true");
        fake.properties.setStartupCacheDir(fake.dir().file(L"cache"));
        const std::wstring debug = fake.dir().file(L"debug.log");
        fake.properties.setDebugFile(debug);
        EXPECT_EQ(fake.launch(), 0);
        std::string log;
        ASSERT_TRUE(platform::readFileBytes(debug, log));
        EXPECT_NE(log.find("Startup cache: "), std::string::npos) << log;
        EXPECT_EQ(log.find("Startup cache: none (the main jar starts a Java agent)") != std::string::npos, runsJar)
            << log;
    }
}

TEST(MainJar, ItsFailuresNameTheJarBeforeAnyJvmLoads) {
    // Each case leaves its own jar in a different state. missing.jar is never written, text.jar
    // holds non-zip bytes, and the other two are real jars whose manifest lacks Main-Class or has
    // a line with no colon.
    struct Case { std::wstring name; std::string bytes; std::wstring message; } cases[] = {
        {L"missing.jar", "", L"Unable to access jarfile "},
        {L"text.jar", "this is no zip", L"Invalid or corrupt jarfile "},
        {L"no-main.jar", "", L"no main manifest attribute, in "},
        {L"bad-manifest.jar", "", L"Invalid or corrupt jarfile "},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(test::narrow(c.name));
        FakeJvmLaunch fake;
        fake.properties.setMainClass(L"");
        std::wstring jar = fake.dir().file(c.name);
        if (c.name == L"text.jar") fake.dir().write(c.name, c.bytes);
        if (c.name == L"no-main.jar") writeJar(fake, c.name, "Manifest-Version: 1.0\r\n\r\n");
        if (c.name == L"bad-manifest.jar") writeJar(fake, c.name, "Manifest-Version: 1.0\r\nno colon here\r\n\r\n");
        fake.properties.setMainJar(jar);
        // Every message ends with the jar's full path.
        EXPECT_EQ(fake.launchFailure(), L"Error in Java launcher. " + c.message + jar);
        // No create record means the JVM was never created.
        EXPECT_TRUE(fake.recordsNamed("create").empty());
    }
}

TEST(MainJar, ASplashImageOfTheJarIsShownWhenNoneIsConfigured) {
    FakeJvmLaunch fake;
    fake.properties.setMainClass(L"");
    const std::wstring jar = writeJar(fake, L"app.jar",
                                      "Manifest-Version: 1.0\r\nMain-Class: a.b.App\r\nSplashScreen-Image: splash.png\r\n\r\n");
    fake.properties.setMainJar(jar);
    fake.useFixtureSplash();
    EXPECT_EQ(fake.launch(), 0);
    // The image is handed over from memory: the record holds its bytes and their count, 9 for "PNG
    // bytes".
    EXPECT_EQ(fake.recordsNamed("splash-load-memory"), (std::vector<Record>{{"splash-load-memory", "PNG bytes", "9"}}));
    // The splash is also told which entry of which jar the image came from.
    EXPECT_EQ(fake.recordsNamed("splash-set-file-jar-name"),
              (std::vector<Record>{{"splash-set-file-jar-name", "splash.png", test::narrow(jar)}}));
}

}  // namespace
}  // namespace tovik
