// The top-level run: the argument vector, the launch record made at start-up
// from the program's own path and the caller's directory, and the refusal of a
// configured service name.
#include "startup/Startup.h"

#include <filesystem>
#include <fstream>

#include "base/TextReaders.h"
#include "config/Properties.h"
#include "config/PropertiesFile.h"
#include "jvm/JVMCandidate.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "platform/Text.h"
#include "ProgramLapFile.h"
#include "startup/LaunchSession.h"
#include "TestSupport.h"

namespace tovik {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::wstring>;

const std::wstring kServiceMessage = L"Use the TovikConsole32.exe or TovikConsole64.exe for Windows services.";

TEST(ArgumentVector, ElementZeroIsTheProgramThenTheTokens) {
    struct Case { const wchar_t* tail; Strings tokens; } cases[] = {
        {L"", {}},
        {L"a", {L"a"}},
        {L"a b", {L"a", L"b"}},
        {L"a \"\" b", {L"a", L"", L"b"}},  // an empty argument keeps its place
        {L"\"x y\" z", {L"x y", L"z"}},
        {L"a\tb", {L"a", L"b"}},
        {L"\"\"", {L""}},
    };
    const std::wstring program = platform::executablePath();
    ASSERT_FALSE(program.empty());
    for (const auto& c : cases) {
        Strings expected{program};
        expected.insert(expected.end(), c.tokens.begin(), c.tokens.end());
        EXPECT_EQ(buildArgumentVector(c.tail), expected) << c.tail;
    }
}

TEST(ServiceName, AConfiguredServiceNameIsRefusedWithItsMessage) {
    struct Case { const wchar_t* name; const wchar_t* defaultText; bool detail; std::wstring shown; } cases[] = {
        {L"MyService", nullptr, true, L"Error in Java launcher. " + kServiceMessage},
        {L" ", nullptr, true, L"Error in Java launcher. " + kServiceMessage},
        {L"MyService", L"Demo could not start.", true, L"Demo could not start. " + kServiceMessage},
        {L"MyService", nullptr, false, L"Error in Java launcher."},
    };
    for (const auto& c : cases) {
        test::RecordingErrorSink sink;
        LaunchSession session;
        Properties& p = session.properties();
        p.setServiceName(c.name);
        p.setServiceDisplayName(L"Stored only");
        if (c.defaultText) p.setErrorDefaultText(c.defaultText);
        p.setErrorShowDetail(c.detail);
        EXPECT_EQ(test::reportedText([&] { launchWithProperties(session); }), c.shown) << c.name;
        EXPECT_EQ(sink.texts.size(), 0u);  // recorded by the inner sink of reportedText only
    }
}

using test::CurrentDirectory;
using test::ProgramsOwnLapFile;

std::string narrow(const std::wstring& text) {
    std::string out;
    EXPECT_TRUE(platform::toNarrow(text, out));
    return out;
}

// One test: the caller's directory is read once per process, at the first
// start-up, so the order of these steps matters.
TEST(Startup, TheRecordHoldsTheProgramTheCallersDirectoryAndTheFileBesideTheProgram) {
    forgetCallerDirectory();  // as if this were the process's first start-up
    test::RecordingErrorSink sink;
    CurrentDirectory restore;
    ProgramsOwnLapFile lap;
    test::TempDir caller;
    test::TempDir elsewhere;
    caller.write(L"jvm/fake-jvm", "");
    const std::wstring program = platform::executablePath();
    const std::wstring folder = program.substr(0, program.rfind(platform::kDirSeparator));
    const Strings argv{program, L"a", L"", L"b"};

    // Started from `caller` without a ".lap" file: the file beside the program
    // is missing, and the home was made current before it was looked for.
    ASSERT_TRUE(platform::changeDirectory(caller.path()));
    EXPECT_EQ(test::reportedText([&] {
                  LaunchSession session;
                  createProperties(session, argv);
              }),
              L"Error in Java launcher. Could not open file " + lap.path());
    EXPECT_EQ(platform::currentDirectory(), folder);

    // Started again from elsewhere: the caller's directory is the one of the
    // first start.
    ASSERT_TRUE(platform::changeDirectory(elsewhere.path()));
    lap.write("tovik.jvm.path=" + narrow(caller.file(L"jvm/fake-jvm")) +
              "\n"
              "tovik.main.class=${CALLER_DIR}\n"
              "tovik.main.argument=x\n"
              "tovik.debug.file=${SELF_HOME}|${FOUND_EXE_FOLDER}\n");
    LaunchSession session;
    createProperties(session, argv);
    Properties* properties = &session.properties();
    EXPECT_EQ(properties->getFullPathAndNameOfExe(), program);
    EXPECT_EQ(properties->getSelfHomePath(), folder);
    EXPECT_EQ(properties->getCallerDir(), caller.path());
    EXPECT_EQ(properties->getMainClass(), caller.path());
    EXPECT_EQ(properties->getDebugFile(), folder + L"|" + folder);
    EXPECT_EQ(platform::currentDirectory(), folder);
    EXPECT_EQ(properties->getCommandLineArgumentCount(), 3);
    EXPECT_EQ(properties->getCommandLineArgumentSlots(), (Strings{L"a", L"", L"b", L"", L"", L"", L"x"}));
    EXPECT_EQ(properties->getCommandLineArguments(), (Strings{L"a", L"b", L"x"}));
    ASSERT_NE(properties->getFoundJvm(), nullptr);
    EXPECT_EQ(properties->getFoundJvm()->getJvmPath(), toLowerAscii(caller.file(L"jvm/fake-jvm")));
    EXPECT_TRUE(sink.texts.empty());

    // The whole run: the configured service name ends it before any launch.
    lap.write("tovik.jvm.path=" + narrow(caller.file(L"jvm/fake-jvm")) + "\ntovik.service.name=MyService\n");
    EXPECT_EQ(test::reportedText([&] { run(argv); }), L"Error in Java launcher. " + kServiceMessage);
    lap.write("tovik.jvm.path=" + narrow(caller.file(L"jvm/fake-jvm")) +
              "\ntovik.service.name=MyService\ntovik.error.default.text=Demo failed.\n");
    EXPECT_EQ(test::reportedText([&] { run(Strings{program}); }), L"Demo failed. " + kServiceMessage);
    resetGlobalErrorSettings();
    lap.write("tovik.service.name=MyService\ntovik.error.show.detail=false\n"
              "tovik.jvm.path=" + narrow(caller.file(L"jvm/fake-jvm")) + "\n");
    EXPECT_EQ(test::reportedText([&] { run(argv); }), L"Error in Java launcher.");
}

}  // namespace
}  // namespace tovik
