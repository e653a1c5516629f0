// The launch against the test JVM library (tests/fixtures), which records every
// call it receives and fails at the step it is told to.
#include "launch/JVMLauncher.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <sstream>
#include <thread>
#include <utility>

#include "config/Properties.h"
#include "FakeJvmLaunch.h"
#include "jvm/JavaRuntimeFiles.h"
#include "jvm/JVMCandidate.h"
#include "JvmTestSupport.h"
#include "platform/Console.h"
#include "platform/Threads.h"
#include "TestSupport.h"

namespace tovik {
namespace {

using test::FakeJvmLaunch;
using test::Record;
using test::fixtureLibrary;

std::wstring launchFailure(FakeJvmLaunch& fake) { return fake.launchFailure(); }

std::string join(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& n : names) text += n + " ";
    return text;
}

TEST(JVMLauncher, RunsMainWithTheArgumentsAndDestroysTheJvm) {
    FakeJvmLaunch fake;
    fake.setArguments({L"one", L"", L"caf\u00e9 \u4e2d \U0001F600", L"last"});
    fake.properties.addJavaSystemProperty(L"-Dx=1");
    {
        JVMLauncher launcher(&fake.properties);
        launcher.launch();
    }
    // The JVM's default stack size is asked first (the launch thread's stack);
    // main is found as JDK 25 finds it: static main(String[]), not private.
    EXPECT_EQ(join(fake.callNames()),
              "default-init-args create option option option find-class get-static-method to-reflected find-class "
              "get-method new-string-utf find-class new-object-array "
              "new-string set-element new-string set-element new-string set-element call destroy ");
    EXPECT_EQ(fake.recordsNamed("default-init-args")[0], (Record{"default-init-args", "0x00010001"}));

    const auto create = fake.recordsNamed("create");
    ASSERT_EQ(create.size(), 1u);
    EXPECT_EQ(create[0], (Record{"create", "0x00010002", "3", "0"}));
    const auto options = fake.recordsNamed("option");
    EXPECT_EQ(options[0], (Record{"option", "-Dx=1", "-"}));
    // What `java` tells the JVM about the program, for jps and its kin.
#ifdef _WIN32
    // Options reach the JVM in the ANSI code page (Windows-1252 here).
    EXPECT_EQ(options[1], (Record{"option", "-Dsun.java.command=a.b.Main one caf\xe9 ? ?? last", "-"}));
#else
    EXPECT_EQ(options[1], (Record{"option", "-Dsun.java.command=a.b.Main one caf\xc3\xa9 \xe4\xb8\xad \xf0\x9f\x98\x80 last", "-"}));
#endif
    EXPECT_EQ(options[2], (Record{"option", "-Dsun.java.launcher=SUN_STANDARD", "-"}));

    const auto classes = fake.recordsNamed("find-class");
    EXPECT_EQ(classes[0][1], "a/b/Main");
    EXPECT_EQ(classes[1][1], "java/lang/reflect/Member");
    EXPECT_EQ(classes[2][1], "java/lang/String");
    EXPECT_EQ(fake.recordsNamed("to-reflected")[0], (Record{"to-reflected", "a/b/Main", "main", "1"}));
    EXPECT_EQ(fake.recordsNamed("get-static-method")[0],
              (Record{"get-static-method", "a/b/Main", "main", "([Ljava/lang/String;)V"}));
    EXPECT_EQ(fake.recordsNamed("new-string-utf")[0], (Record{"new-string-utf", ""}));  // the empty text
    EXPECT_EQ(fake.recordsNamed("new-object-array")[0], (Record{"new-object-array", "3", "java/lang/String", ""}));

    // UTF-16 lengths: the character outside the BMP is two units.
    const auto strings = fake.recordsNamed("new-string");
    ASSERT_EQ(strings.size(), 3u);
    EXPECT_EQ(strings[0], (Record{"new-string", "one", "3"}));
    EXPECT_EQ(strings[1], (Record{"new-string", "caf\xc3\xa9 \xe4\xb8\xad \xf0\x9f\x98\x80", "9"}));
    EXPECT_EQ(strings[2], (Record{"new-string", "last", "4"}));
    const auto elements = fake.recordsNamed("set-element");
    EXPECT_EQ(elements[0][1], "0");
    EXPECT_EQ(elements[2][1], "2");

    EXPECT_EQ(fake.recordsNamed("call")[0],
              (Record{"call", "a/b/Main", "main", "([Ljava/lang/String;)V", "main", "3", "one",
                      "caf\xc3\xa9 \xe4\xb8\xad \xf0\x9f\x98\x80", "last"}));
    EXPECT_EQ(fake.recordsNamed("destroy")[0], (Record{"destroy", "main"}));
    EXPECT_TRUE(fake.recordsNamed("describe").empty());
}


TEST(JVMLauncher, AJvmGivenByItsPathTakesTheLibrariesOfItsInstallation) {
    // The library inside an installation, and one in a folder of its own.
    for (const std::wstring& jvmPlace : {FakeJvmLaunch::installedJvmPlace(L"jdk"), L"custom/" + test::fixtureJvmName()}) {
        SCOPED_TRACE(std::string(jvmPlace.begin(), jvmPlace.end()));
        FakeJvmLaunch fake;
        fake.placeFixtureInstallation(L"jdk", jvmPlace);
        // As a configured JVM path gives it: no Java home.
        fake.setJvmPath(fake.dir().file(jvmPlace));
        fake.setJavaHomePath(L"");
        fake.properties.setSplashFile(L"logo.png");
        const bool inInstallation = jvmPlace.rfind(L"jdk/", 0) == 0;
        if (inInstallation) {
            JVMLauncher launcher(&fake.properties);
            launcher.launch();
            EXPECT_EQ(fake.recordsNamed("splash-load-file"), (std::vector<Record>{{"splash-load-file", "logo.png"}}));
            EXPECT_EQ(fake.recordsNamed("destroy").size(), 1u);
        } else {
            // Nothing is looked for beside a library outside an installation.
            // Whether the JVM itself then loads depends on where the system
            // finds the library it imports: only the splash screen is checked.
            test::RecordingErrorSink sink;
            try {
                JVMLauncher launcher(&fake.properties);
                launcher.launch();
            } catch (const ProcessExit&) {
            }
            EXPECT_TRUE(fake.recordsNamed("splash-init").empty());
            EXPECT_EQ(fake.recordsNamed("create").size(), sink.texts.empty() ? 1u : 0u);
        }
    }
}

TEST(JVMLauncher, NoArgumentsGiveAnEmptyArray) {
    FakeJvmLaunch fake;
    {
        JVMLauncher launcher(&fake.properties);
        launcher.launch();
    }
    EXPECT_EQ(fake.recordsNamed("new-object-array")[0][1], "0");
    EXPECT_EQ(fake.recordsNamed("call")[0], (Record{"call", "a/b/Main", "main", "([Ljava/lang/String;)V", "main", "0"}));
}

TEST(JVMLauncher, TheJvmIsCreatedOnAThreadWithTheStackThatXssAsksFor) {
    // Without -Xss the JVM's own default (the test JVM's: 1 MB); the first
    // thread's stack is another size on both systems (8 MB, 2 MB). The C
    // library may hand a thread a freed stack up to four times the size asked
    // for: no size here is within that reach of the 8 MB stacks of other
    // tests' threads.
    const struct {
        const wchar_t* option;
        unsigned long long bytes;
    } cases[] = {{nullptr, 1ull << 20}, {L"-Xss16m", 16ull << 20}, {L"-Xss1536k", 1536ull << 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        test::ScopedEnvironment stack(L"TOVIK_TESTJVM_STACK", L"1");
        FakeJvmLaunch fake;
        if (c.option) fake.properties.addJavaSystemProperty(c.option);
        {
            JVMLauncher launcher(&fake.properties);
            launcher.launch();
        }
        const auto records = fake.recordsNamed("stack");
        ASSERT_EQ(records.size(), 1u);
        const unsigned long long size = std::stoull(records[0][1]);
        EXPECT_GE(size, c.bytes);
        EXPECT_LT(size, c.bytes + (1ull << 20));
    }
}

TEST(JVMLauncher, EachFailingStepHasItsMessage) {
    struct Case {
        const wchar_t* failure;
        const wchar_t* message;
        bool described;  // the JVM was asked to print the pending exception
        const char* lastCall;
    } cases[] = {
        {L"create", L"Cannot create Java VM.", false, "option"},
        {L"create-exception", L"Error occurred while creating Java VM.", true, "describe"},
        {L"find-class-exception", L"Error occurred while attempting to find Java class a/b/Main", true, "describe"},
        {L"no-class", L"Cannot find main Java class a/b/Main", false, "find-class"},
        {L"method-exception", L"Error occurred while getting main method in Java class a/b/Main", true, "describe"},
        {L"no-method", L"Cannot find main method in Java class.", false, "get-method"},
        {L"no-array", L"Error creating new object array to hold command line arguments.", false, "new-object-array"},
        {L"arguments-exception", L"Error occurred while setting command line arguments for the Java class a/b/Main",
         true, "describe"},
        // The thread's uncaught-exception handler gets it when the thread leaves the JVM.
        {L"main-exception", L"Error occured while calling main method in Java class a/b/Main", false, "detach"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.failure, c.failure + wcslen(c.failure)));
        FakeJvmLaunch fake(c.failure);
        fake.setArguments({L"x"});
        EXPECT_EQ(launchFailure(fake), std::wstring(L"Error in Java launcher. ") + c.message);
        const auto names = fake.callNames();
        ASSERT_FALSE(names.empty());
        EXPECT_EQ(names.back(), c.lastCall);
        EXPECT_EQ(std::count(names.begin(), names.end(), "describe"), c.described ? 1 : 0);
        EXPECT_EQ(std::count(names.begin(), names.end(), "destroy"), 0);  // the JVM is left as it is
    }
}

TEST(JVMLauncher, AMissingWorkingDirectoryStopsBeforeTheJvmLoads) {
    FakeJvmLaunch fake;
    const std::wstring missing = fake.dir().file(L"no/such/dir");
    fake.properties.setWorkingDir(missing);
    EXPECT_EQ(launchFailure(fake), L"Error in Java launcher. Could not change directory to " + missing);
    EXPECT_TRUE(fake.records().empty());
}

TEST(JVMLauncher, AJvmLibraryThatDoesNotLoadIsNamedWithTheReason) {
    FakeJvmLaunch fake;
    const std::wstring missing = fake.dir().file(L"nothing/jvm.lib");
    fake.setJvmPath(missing);
    const std::wstring text = launchFailure(fake);
    const std::wstring prefix = L"Error in Java launcher. Cannot load the JVM library " + missing + L": ";
    EXPECT_EQ(text.substr(0, prefix.size()), prefix);
    EXPECT_GT(text.size(), prefix.size());  // the system's reason follows
}

TEST(JVMLauncher, ALibraryOfAnotherMachineIsSaidSo) {
    // What the launcher adds for a library of each other machine: its word
    // size, or the machines when both are 64-bit (x64 and ARM64).
    const std::wstring own = test::buildMachine();
    const std::map<std::pair<std::wstring, std::wstring>, std::wstring> expected = {
        {{L"i386", L"amd64"}, L"It is a 32-bit library (i386) and this launcher is a 64-bit program (amd64)."},
        {{L"i386", L"arm64"}, L"It is a 32-bit library (i386) and this launcher is a 64-bit program (arm64)."},
        {{L"amd64", L"i386"}, L"It is a 64-bit library (amd64) and this launcher is a 32-bit program (i386)."},
        {{L"arm64", L"i386"}, L"It is a 64-bit library (arm64) and this launcher is a 32-bit program (i386)."},
        {{L"arm64", L"amd64"}, L"It is a library for arm64 and this launcher is a program for amd64."},
        {{L"amd64", L"arm64"}, L"It is a library for amd64 and this launcher is a program for arm64."},
    };
    for (const std::wstring& machine : test::otherMachines()) {
        FakeJvmLaunch fake;
        const std::wstring path = fake.dir().file(L"jvm/" + machine + L".lib");
        fake.dir().write(L"jvm/" + machine + L".lib", test::libraryImage(machine) + std::string(512, '\0'));
        fake.setJvmPath(path);
        const std::wstring text = launchFailure(fake);
        const std::wstring& tail = expected.at({machine, own});
        EXPECT_NE(text.find(L"Cannot load the JVM library " + path + L": "), std::wstring::npos)
            << std::string(text.begin(), text.end());
        EXPECT_EQ(text.substr(text.size() - std::min(text.size(), tail.size())), tail)
            << std::string(text.begin(), text.end());
    }
}

TEST(JVMLauncher, ALibraryWithoutTheEntryPointIsNamed) {
    FakeJvmLaunch fake;
#ifdef _WIN32
    const std::wstring splash = fixtureLibrary("testsplash.dll");
#else
    const std::wstring splash = fixtureLibrary("testsplash.so");
#endif
    fake.setJvmPath(splash);
    EXPECT_EQ(launchFailure(fake),
              L"Error in Java launcher. The JVM library " + splash + L" has no entry point JNI_CreateJavaVM.");
}

// The handler runs on a thread of its own while main runs, as the system calls it.
class RunningMain {
public:
    explicit RunningMain(FakeJvmLaunch& fake, const std::wstring& releaseFile) : m_fake(fake), m_release(releaseFile) {
        m_fake.properties.setTrapConsoleCtrl(L"true");
        m_thread = platform::Thread::start([this] {
            JVMLauncher launcher(&m_fake.properties);
            launcher.launch();
            m_done = true;
        });
        for (int i = 0; i < 3000 && m_fake.recordsNamed("call").empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~RunningMain() {
        m_fake.dir().write(m_release, "go");
        m_thread->join();
    }
    bool done() const { return m_done; }

private:
    FakeJvmLaunch& m_fake;
    std::wstring m_release;
    std::unique_ptr<platform::Thread> m_thread;
    std::atomic<bool> m_done{false};
};

TEST(JVMLauncher, ConsoleEventsCallInitiateExitOnTheHandlersThread) {
    FakeJvmLaunch fake;
    const std::wstring release = L"release";
    test::ScopedEnvironment wait(L"TOVIK_TESTJVM_MAIN", L"wait:" + fake.dir().file(release));
    using Event = platform::ConsoleEvent;
    struct Case {
        Event event;
        bool result;
        bool calls;
    } cases[] = {{Event::Interrupt, true, true}, {Event::Break, true, true}, {Event::Close, true, true},
                 {Event::Other, false, false},   {Event::Logoff, true, false}, {Event::Shutdown, true, true}};
    {
        RunningMain running(fake, release);
        ASSERT_EQ(fake.recordsNamed("call").size(), 1u);
        for (const Case& c : cases) {
            SCOPED_TRACE(static_cast<int>(c.event));
            const std::size_t before = fake.recordsNamed("call").size();
            EXPECT_EQ(JVMLauncher::consoleCtrlHandler(c.event), c.result);
            const auto calls = fake.recordsNamed("call");
            ASSERT_EQ(calls.size(), before + (c.calls ? 1 : 0));
            if (c.calls) {
                EXPECT_EQ(calls.back(), (Record{"call", "a/b/Main", "initiateExit", "(I)V", "other", "0"}));
            }
        }
        EXPECT_FALSE(running.done());
    }
    EXPECT_EQ(fake.recordsNamed("attach").size(), 4u);
    EXPECT_EQ(fake.recordsNamed("attach")[0], (Record{"attach", "other", "(null)"}));
    EXPECT_EQ(fake.recordsNamed("detach").size(), 4u);
    EXPECT_EQ(fake.recordsNamed("destroy").size(), 1u);
    for (const Record& r : fake.recordsNamed("get-static-method"))
        if (r[2] == "initiateExit") {
            EXPECT_EQ(r, (Record{"get-static-method", "a/b/Main", "initiateExit", "(I)V"}));
        }
}

TEST(JVMLauncher, AMissingInitiateExitIsDescribedAndTheEventStillHandled) {
    FakeJvmLaunch fake(L"no-initiate-exit");
    test::ScopedEnvironment wait(L"TOVIK_TESTJVM_MAIN", L"wait:" + fake.dir().file(L"release"));
    {
        RunningMain running(fake, L"release");
        EXPECT_TRUE(JVMLauncher::consoleCtrlHandler(platform::ConsoleEvent::Interrupt));
    }
    EXPECT_EQ(fake.recordsNamed("call").size(), 1u);  // main only
    EXPECT_EQ(fake.recordsNamed("describe").size(), 1u);
    EXPECT_EQ(fake.recordsNamed("detach").size(), 1u);
}

TEST(JVMLauncher, AFailedAttachSkipsTheHook) {
    FakeJvmLaunch fake(L"attach");
    test::ScopedEnvironment wait(L"TOVIK_TESTJVM_MAIN", L"wait:" + fake.dir().file(L"release"));
    {
        RunningMain running(fake, L"release");
        EXPECT_TRUE(JVMLauncher::consoleCtrlHandler(platform::ConsoleEvent::Close));
    }
    EXPECT_EQ(fake.recordsNamed("attach").size(), 1u);
    EXPECT_TRUE(fake.recordsNamed("detach").empty());
    // The main class, reflection's Member and String, at launch only.
    EXPECT_EQ(fake.recordsNamed("find-class").size(), 3u);
}

}  // namespace
}  // namespace tovik
