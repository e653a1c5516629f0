// The one way failures reach the user: the text of the warning, the guards'
// fixed texts, and the two settings that take effect from their line on.
#include <new>
#include <stdexcept>

#include "base/ErrorReporter.h"
#include "base/Guard.h"
#include "base/LauncherError.h"
#include "config/Properties.h"
#include "config/PropertiesFile.h"
#include "jvm/JVMCandidate.h"
#include "platform/ErrorSink.h"
#include "platform/Memory.h"
#include "platform/Process.h"
#include "platform/Threads.h"
#include "TestSupport.h"

namespace tovik {
namespace {

// Each case shows the default text, then a blank and the message only when detail is on, so the
// blank is added even when one side is empty: an empty default text gives " Boom." and an empty
// message gives "Error in Java launcher. " with a trailing blank.
TEST(ErrorReporting, TextIsTheDefaultTextABlankAndTheMessageWhenDetailIsOn) {
    struct Case { const wchar_t* defaultText; bool detail; const wchar_t* message; const wchar_t* shown; } cases[] = {
        {nullptr, true, L"Cannot create Java VM.", L"Error in Java launcher. Cannot create Java VM."},
        {nullptr, false, L"Cannot create Java VM.", L"Error in Java launcher."},
        {L"Demo could not start.", true, L"Boom.", L"Demo could not start. Boom."},
        {L"Demo could not start.", false, L"Boom.", L"Demo could not start."},
        {L"", true, L"Boom.", L" Boom."},
        {nullptr, true, L"", L"Error in Java launcher. "},
    };
    for (const auto& c : cases) {
        test::RecordingErrorSink sink;  // outermost: restores the settings afterwards
        // A null default text leaves the setting alone, so the start value shows; this relies on
        // the previous round's sink having reset the settings when it was destroyed.
        if (c.defaultText) setGlobalErrorDefaultText(c.defaultText);
        setGlobalErrorShowDetail(c.detail);
        try {
            // In the test the exit arrives as a ProcessExit carrying code 1; catching it lets the
            // loop go on to the next case.
            reportErrorAndExit(c.message);
        } catch (const ProcessExit& exit) {
            EXPECT_EQ(exit.code, 1);
        }
        // Exactly one text per case, so a single report is never shown twice.
        ASSERT_EQ(sink.texts.size(), 1u);
        EXPECT_EQ(sink.texts[0], c.shown) << c.message;
        EXPECT_EQ(sink.captions[0], platform::executablePath());
    }
}

// The generic report never adds a message, so the detail setting cannot change it; only the
// default text does.
TEST(ErrorReporting, GenericReportShowsTheDefaultTextWhateverTheDetailSetting) {
    for (bool detail : {true, false}) {
        test::RecordingErrorSink sink;
        setGlobalErrorShowDetail(detail);
        // In the second round this check expects the start text again, which holds only because
        // the first round's sink put back the "Custom." default text when it went out of scope.
        EXPECT_EQ(test::reportedText([] { reportGenericErrorAndExit(); }), L"Error in Java launcher.");
        setGlobalErrorDefaultText(L"Custom.");
        EXPECT_EQ(test::reportedText([] { reportGenericErrorAndExit(); }), L"Custom.");
    }
}

// Settings changed while a RecordingErrorSink lives go back to their start values when it is
// destroyed, so the report after the block shows the start text and the detail again.
TEST(ErrorReporting, TheSettingsGoBackToTheirStartValues) {
    {
        test::RecordingErrorSink sink;
        setGlobalErrorDefaultText(L"Custom.");
        setGlobalErrorShowDetail(false);
    }
    EXPECT_EQ(test::reportedText([] { reportErrorAndExit(L"Detail."); }), L"Error in Java launcher. Detail.");
}

// The kinds cover a LauncherError with its own message, std::bad_alloc, std::out_of_range from the
// standard library, and an exception that is no standard type at all (an int).
enum class Thrown { Message, BadAlloc, OutOfRange, Other };

void throwOne(Thrown kind) {
    switch (kind) {
        case Thrown::Message: throw LauncherError(L"Thrown message.");
        case Thrown::BadAlloc: throw std::bad_alloc();
        // substr(1) on an empty string throws std::out_of_range because the position is past the
        // size of 0; the break is never reached.
        case Thrown::OutOfRange: (void)std::wstring().substr(1); break;
        case Thrown::Other: throw 42;
    }
}

// Only a LauncherError under Messages::Shown puts its own message in the text; every other
// exception, and NotShown, shows the guard's fixed text. With no fixed text the default text
// stands alone, with no trailing blank.
TEST(Guard, TheGuardsColumnsDecideTheText) {
    struct Case { const wchar_t* fixed; Messages messages; Thrown thrown; const wchar_t* shown; } cases[] = {
        {L"Fixed.", Messages::Shown, Thrown::Message, L"Error in Java launcher. Thrown message."},
        {L"Fixed.", Messages::NotShown, Thrown::Message, L"Error in Java launcher. Fixed."},
        {L"Fixed.", Messages::Shown, Thrown::BadAlloc, L"Error in Java launcher. Fixed."},
        {L"Fixed.", Messages::NotShown, Thrown::OutOfRange, L"Error in Java launcher. Fixed."},
        {L"Fixed.", Messages::Shown, Thrown::Other, L"Error in Java launcher. Fixed."},
        {nullptr, Messages::Shown, Thrown::Message, L"Error in Java launcher. Thrown message."},
        {nullptr, Messages::Shown, Thrown::BadAlloc, L"Error in Java launcher."},
        {nullptr, Messages::NotShown, Thrown::Message, L"Error in Java launcher."},
        {nullptr, Messages::Shown, Thrown::OutOfRange, L"Error in Java launcher."},
    };
    for (const auto& c : cases) {
        // The note names the failing row as fixed or generic and the thrown kind's number.
        EXPECT_EQ(test::reportedText([&] { guarded(c.fixed, c.messages, [&] { throwOne(c.thrown); }); }), c.shown)
            << (c.fixed ? "fixed " : "generic ") << static_cast<int>(c.thrown);
    }
}

TEST(Guard, TheInnermostGuardDecidesAndNoOuterGuardReportsAgain) {
    test::RecordingErrorSink sink;
    try {
        guarded(L"Outer.", Messages::Shown, [] {
            // The inner guard reports and ends; the ProcessExit it throws passes up through the
            // outer guard, and the single recorded text shows that the outer guard does not report
            // again.
            guarded(L"Inner.", Messages::NotShown, [] { throw LauncherError(L"Deep."); });
            // Reached only if the inner guard returned instead of ending.
            ADD_FAILURE() << "the inner guard returned";
        });
    } catch (const ProcessExit&) {
    }
    // The inner guard's NotShown and fixed text decide the text; the outer's Shown and "Outer."
    // play no part.
    EXPECT_EQ(sink.texts, std::vector<std::wstring>{L"Error in Java launcher. Inner."});
}

// A sink whose process end belongs to each thread (as a service host's does
// in the tests): the gate lets the first failure be shown; a failure on
// another thread meanwhile is not shown, waits for the first to be shown,
// and then ends its thread's part of the process too.
class SlowSink : public platform::ErrorSink {
public:
    // Installs itself as the process-wide sink and keeps the previous one so that the destructor
    // can put it back.
    SlowSink() : platform::ErrorSink(LaterFailures::EndTheProcess), m_previous(&platform::errorSink()) {
        platform::setErrorSink(this);
    }
    ~SlowSink() override {
        platform::setErrorSink(m_previous);
        // Also restores the error settings to their start values, so the next test starts from
        // them.
        resetGlobalErrorSettings();
    }
    // Records the text under the lock, signals that showing has begun, then blocks until release
    // is set or 10 s pass. This holds the first failure in its showing phase while the test starts
    // the second.
    void show(const std::wstring&, const std::wstring& text, const std::wstring&) override {
        {
            platform::MutexLock hold(lock);
            shown.push_back(text);
        }
        showing.set();
        release.wait(10000);
    }
    // Counts the end under the lock, then throws ProcessExit so the failing thread unwinds instead
    // of ending the test process.
    [[noreturn]] void end() override {
        {
            platform::MutexLock hold(lock);
            ++ends;
        }
        throw ProcessExit{1};
    }
    // Guards shown and ends, which the failing threads write and the test thread reads.
    platform::Mutex lock;
    std::vector<std::wstring> shown;
    int ends = 0;
    platform::Event showing;
    platform::Event release;

private:
    platform::ErrorSink* m_previous;
};

TEST(FailureGate, OnlyTheFirstFailureIsShownAndALaterOneEndsOnceItIsShown) {
    SlowSink sink;
    // Each failure runs on a thread of its own; catching ProcessExit lets the thread finish
    // normally so it can be joined.
    auto fail = [](const wchar_t* text) {
        return platform::Thread::start([text] {
            try {
                reportErrorAndExit(text);
            } catch (const ProcessExit&) {
            }
        });
    };
    std::unique_ptr<platform::Thread> first = fail(L"First.");
    // Waits until the first failure is inside show, so the second one certainly starts while the
    // first is being shown.
    ASSERT_TRUE(sink.showing.wait(10000));
    std::unique_ptr<platform::Thread> later = fail(L"Later.");
    // The later failure waits while the first one is being shown.
    platform::Event never;
    // An event that is never set serves as a 200 ms pause, giving the later failure time to reach
    // the gate.
    never.wait(200);
    {
        platform::MutexLock hold(sink.lock);
        // The later failure has not ended yet: it is still waiting for the first one to be shown.
        EXPECT_EQ(sink.ends, 0);
    }
    // Letting show return lets the first failure end, and only then the waiting one; the count of
    // 2 below covers both.
    sink.release.set();
    first->join();
    later->join();
    // The later failure's text was never shown.
    EXPECT_EQ(sink.shown, std::vector<std::wstring>{L"Error in Java launcher. First."});
    EXPECT_EQ(sink.ends, 2);
}

// The guard hands back the body's result, and a reference result is the same object, as the
// address comparison checks.
TEST(Guard, ReturnsTheBodysResultWhenNothingFails) {
    EXPECT_EQ(guarded(L"Fixed.", Messages::Shown, [] { return 7; }), 7);
    std::wstring text = L"kept";
    std::wstring& same = guarded(L"Fixed.", Messages::NotShown, [&]() -> std::wstring& { return text; });
    EXPECT_EQ(&same, &text);
}

// Physical memory that cannot be read: the heap keys fail inside the key dispatch.
class FailingMemory : public platform::MemoryInfo {
public:
    // Installs itself as the memory source and removes itself on destruction, so each loop round's
    // object is in effect only for that round.
    explicit FailingMemory(Thrown kind) : m_kind(kind) { platform::setMemoryInfo(this); }
    ~FailingMemory() override { platform::setMemoryInfo(nullptr); }
    platform::MemoryStatus status() override {
        throwOne(m_kind);
        // throwOne throws for every kind used here, but it is not declared noreturn, so a return
        // is still written.
        return {};
    }

private:
    Thrown m_kind;
};

// Loads a ".lap" file beside a program in a temporary folder; the JVM choice is
// the test's and fails when told to.
class FailureTest : public ::testing::Test {
protected:
    // The executable path decides where the loader looks for demo.lap: in the temporary folder.
    FailureTest() { properties.setFullPathAndNameOfExe(dir.file(L"demo.exe")); }

    // Writes the file, runs the loader with a chooser that counts its calls and throws when
    // chooserThrows is set, and returns the text that was reported.
    std::wstring load(const std::string& lap) {
        dir.write(L"demo.lap", lap);
        return test::reportedText([&] {
            PropertiesFile(properties, [this](Properties&) -> JVMCandidate* {
                ++choices;
                if (chooserThrows) throwOne(*chooserThrows);
                return &jvm;
            }).loadConfigurationFile();
        });
    }

    test::RecordingErrorSink sink;
    test::TempDir dir;
    Properties properties;
    JVMCandidate jvm;
    // A pointer so that null means the chooser does not throw; each test points it at a local
    // constant.
    const Thrown* chooserThrows = nullptr;
    int choices = 0;
};

// Whatever the memory query throws, even a LauncherError with its own message, the report shows
// the key dispatch's fixed text.
TEST_F(FailureTest, AFailingKeyIsReportedWithTheDispatchText) {
    for (Thrown kind : {Thrown::Message, Thrown::BadAlloc, Thrown::OutOfRange}) {
        FailingMemory memory(kind);
        EXPECT_EQ(load("tovik.memory.max.available.percent=50\n"), L"Error in Java launcher. Error processing property.");
    }
    // The chooser never ran, because loading stopped at the failing key.
    EXPECT_EQ(choices, 0);  // nothing after the failing line ran
}

// A LauncherError from the chooser shows its own message; the int falls back to the loader's fixed
// text.
TEST_F(FailureTest, AFailingChoiceShowsItsMessageOrTheLoadersText) {
    const Thrown message = Thrown::Message;
    chooserThrows = &message;
    EXPECT_EQ(load(""), L"Error in Java launcher. Thrown message.");
    const Thrown other = Thrown::Other;
    chooserThrows = &other;
    EXPECT_EQ(load(""), L"Error in Java launcher. Error loading properties from configuration file.");
}

TEST_F(FailureTest, TheSettingsTakeEffectFromTheirLineOn) {
    FailingMemory memory(Thrown::Message);
    struct Case { const char* lap; const wchar_t* shown; } cases[] = {
        // The failing line comes first in pass 1: the settings are not applied yet.
        {"tovik.memory.max.available.percent=50\ntovik.error.default.text=Custom.\n",
         L"Error in Java launcher. Error processing property."},
        {"tovik.memory.max.available.percent=50\ntovik.error.show.detail=false\n",
         L"Error in Java launcher. Error processing property."},
        // The settings come first.
        {"tovik.error.default.text=Custom.\ntovik.memory.max.available.percent=50\n",
         L"Custom. Error processing property."},
        {"tovik.error.show.detail=false\ntovik.memory.max.available.percent=50\n", L"Error in Java launcher."},
        {"tovik.error.default.text=Custom.\ntovik.error.show.detail=no\ntovik.memory.max.available.percent=50\n",
         L"Custom."},
        // The last setting before the failure counts.
        {"tovik.error.show.detail=false\ntovik.error.show.detail=yes\ntovik.error.default.text=A\n"
         "tovik.error.default.text=B\ntovik.memory.max.available.percent=50\ntovik.error.default.text=C\n",
         L"B Error processing property."},
        // Pass order, not file order: a setting with a variable is applied in
        // pass 2, after the failing line of pass 1.
        {"tovik.error.default.text=${SELF_HOME}\ntovik.memory.max.available.percent=50\n",
         L"Error in Java launcher. Error processing property."},
        // A failing line with a variable fails in pass 2, after the settings.
        {"tovik.memory.max.available.percent=${env.TOVIK_TEST_NONE}50\ntovik.error.default.text=Custom.\n",
         L"Custom. Error processing property."},
    };
    for (const auto& c : cases) {
        // Each case starts from the start settings and a fresh Properties, so one case's settings
        // cannot leak into the next. In the "last setting" case, detail ends at yes and the text
        // at B; C comes after the failure and is never read, giving "B Error processing property."
        resetGlobalErrorSettings();
        Properties fresh;
        fresh.setFullPathAndNameOfExe(dir.file(L"demo.exe"));
        dir.write(L"demo.lap", c.lap);
        EXPECT_EQ(test::reportedText([&] {
                      PropertiesFile(fresh, [this](Properties&) { return &jvm; }).loadConfigurationFile();
                  }),
                  c.shown)
            << c.lap;
    }
}

// The chooser runs between the passes. "Early." from pass 1 is in effect when it fails, while
// settings that use ${FOUND_JAVA_HOME} belong to pass 2 and have not been applied yet.
TEST_F(FailureTest, TheChoiceSeesTheEarlyPassesSettingsButNotTheLatePasses) {
    const Thrown message = Thrown::Message;
    chooserThrows = &message;
    EXPECT_EQ(load("-Dx=1\ntovik.error.default.text=Early.\n"), L"Early. Thrown message.");
    resetGlobalErrorSettings();
    EXPECT_EQ(load("tovik.error.default.text=Late ${FOUND_JAVA_HOME}\n"), L"Error in Java launcher. Thrown message.");
    resetGlobalErrorSettings();
    EXPECT_EQ(load("tovik.error.show.detail=${FOUND_JAVA_HOME}no\n"), L"Error in Java launcher. Thrown message.");
}

// A PropertiesFile built without a chooser finds no file; nothing has been read, so the start
// values give the text, followed by the path that was looked for.
TEST_F(FailureTest, AMissingFileUsesTheStartValues) {
    EXPECT_EQ(test::reportedText([&] { PropertiesFile(properties).loadConfigurationFile(); }),
              L"Error in Java launcher. Could not open file " + dir.file(L"demo.lap"));
}

}  // namespace
}  // namespace tovik
