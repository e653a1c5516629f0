// The runtime that ships with the application (the "runtime" folder of its
// home): taken before any installed Java, after a configured JVM or Java home,
// and refused, naming the folder, when it holds no JVM this launcher loads.
#include <string>
#include <vector>

#include "JvmSelectionFixture.h"
#include "platform/Files.h"
#include "platform/Libraries.h"

namespace tovik {
namespace {

using namespace test;

// The library of a JVM type inside a runtime, as the messages name it.
std::wstring inside(const std::wstring& type) { return native(jvmLibraryRelative(HomeLayout::Runtime, type)); }

class ApplicationRuntime : public JvmSelection {
protected:
    // An installed Java that today's search finds when the application has
    // no runtime of its own.
    ApplicationRuntime() { installed = install(kJreKey, L"1.8.0_301", L"jre8", HomeLayout::Runtime, {L"client"}); }

    // A launch record for a program in `home` (below the test folder).
    Properties recordFor(const std::wstring& home) {
        Properties record;
        dir.mkdir(home);
        record.setFullPathAndNameOfExe(dir.file(home + L"/demo.exe"));
        return record;
    }

    std::wstring installed;
};

TEST_F(ApplicationRuntime, TheRecordNamesTheRuntimeFolderOfTheApplicationHome) {
    struct Case { std::wstring exe; std::wstring runtime; } cases[] = {
        {L"app/demo.exe", L"app/runtime"},
        // A program in "bin" belongs to the folder above, and so does its runtime.
        {L"app/bin/demo.exe", L"app/runtime"},
        {L"app/binary/demo.exe", L"app/binary/runtime"},
    };
    for (const Case& c : cases) {
        Properties record;
        record.setFullPathAndNameOfExe(dir.file(c.exe));
        EXPECT_EQ(record.selectionCriteria().applicationRuntimePath, dir.file(c.runtime)) << narrow(c.exe);
    }
    // A program whose folder is unknown has no runtime folder (never one in
    // the working folder).
    Properties unknown;
    unknown.setFullPathAndNameOfExe(L"demo.exe");
    EXPECT_EQ(unknown.selectionCriteria().applicationRuntimePath, L"");
}

TEST_F(ApplicationRuntime, WhereTheJvmComesFrom) {
    enum class From { ConfiguredPath, ConfiguredHome, Runtime, Installed, Failure };
    struct Case {
        const char* name;
        bool hasRuntime;                     // a "runtime" folder in the home
        std::vector<std::wstring> types;     // the JVM types in it
        bool otherMachine;                   // its libraries built for another machine
        std::wstring configured;             // "path", "home" or ""
        std::wstring jvmType;                // tovik.bin.jvm.dir
        From from;
        std::wstring chosenType;             // of the runtime's JVM
        std::wstring failure[2];             // the message before and after the folder's name
    };
    const std::wstring own = platform::ownMachine();
    const std::wstring anyJvm = L"A JVM could not be found in the application's Java runtime ";
    const std::wstring other = otherMachines()[0];
    const Case cases[] = {
        {"configured JVM path wins", true, {L"server"}, false, L"path", L"", From::ConfiguredPath, L"", {}},
        {"configured Java home wins", true, {L"server"}, false, L"home", L"", From::ConfiguredHome, L"", {}},
        {"configured path wins over a broken runtime", true, {}, false, L"path", L"", From::ConfiguredPath, L"", {}},
        {"runtime's server JVM", true, {L"server"}, false, L"", L"", From::Runtime, L"server", L""},
        {"runtime's client JVM", true, {L"client"}, false, L"", L"", From::Runtime, L"client", L""},
        {"client before server", true, {L"client", L"server"}, false, L"", L"", From::Runtime, L"client", L""},
        {"prefer_server", true, {L"client", L"server"}, false, L"", L"prefer_server", From::Runtime, L"server", L""},
        {"prefer_server, only a client", true, {L"client"}, false, L"", L"prefer_server", From::Runtime, L"client", L""},
        {"require_client", true, {L"client", L"server"}, false, L"", L"require_client", From::Runtime, L"client", L""},
        {"runtime without a JVM", true, {}, false, L"", L"", From::Failure, L"",
         {anyJvm, L": it has neither " + inside(L"client") + L" nor " + inside(L"server")}},
        {"prefer_server, no JVM", true, {}, false, L"", L"prefer_server", From::Failure, L"",
         {anyJvm, L": it has neither " + inside(L"server") + L" nor " + inside(L"client")}},
        {"require_server, only a client", true, {L"client"}, false, L"", L"require_server", From::Failure, L"",
         {L"The server JVM could not be found in the application's Java runtime ", L": it has no " + inside(L"server")}},
        {"require_client, only a server", true, {L"server"}, false, L"", L"client", From::Failure, L"",
         {L"The client JVM could not be found in the application's Java runtime ", L": it has no " + inside(L"client")}},
        {"another machine's JVM", true, {L"server"}, true, L"", L"", From::Failure, L"",
         {L"The application's Java runtime ",
          L" is built for " + other + L" (" + inside(L"server") + L"), this program loads " + own}},
        {"another machine's JVMs, both types", true, {L"client", L"server"}, true, L"", L"", From::Failure, L"",
         {L"The application's Java runtime ",
          L" is built for " + other + L" (" + inside(L"client") + L"), this program loads " + own}},
        {"no runtime folder: the installed Java", false, {}, false, L"", L"", From::Installed, L"", {}},
    };
    int index = 0;
    for (const Case& c : cases) {
        const std::wstring home = L"case" + std::to_wstring(index++);
        Properties record = recordFor(home);
        const std::wstring runtime = dir.file(home + L"/runtime");
        if (c.hasRuntime)
            makeHome(dir, home + L"/runtime", HomeLayout::Runtime, c.types,
                     c.otherMachine ? libraryImage(other) : std::string());
        if (c.configured == L"path") {
            dir.write(home + L"/custom/jvm.bin", "");
            record.setCustomJvmPath(dir.file(home + L"/custom/jvm.bin"));
        } else if (c.configured == L"home") {
            record.setCustomJavaHomePath(makeHome(dir, home + L"/home", HomeLayout::Runtime, {L"server"}));
        }
        record.setCustomBinJvmDir(c.jvmType);

        JVMSelector selector(record.selectionCriteria());
        if (c.from == From::Failure) {
            EXPECT_EQ(reportedText([&] { selector.getMostAppropriateJvm(); }),
                      L"Error in Java launcher. " + c.failure[0] + runtime + c.failure[1])
                << c.name;
            continue;
        }
        const JVMCandidate chosen = selector.getMostAppropriateJvm();
        switch (c.from) {
            case From::ConfiguredPath:
                EXPECT_EQ(chosen.getJvmPath(), record.getCustomJvmPath()) << c.name;
                break;
            case From::ConfiguredHome:
                EXPECT_EQ(chosen.getJvmPath(), dir.file(home + L"/home/" + jvmLibraryRelative(HomeLayout::Runtime, L"server")))
                    << c.name;
                break;
            case From::Runtime:
                EXPECT_EQ(chosen.getJvmPath(), runtime + platform::kDirSeparator + inside(c.chosenType)) << c.name;
                EXPECT_EQ(chosen.getJavaHomePath(), runtime) << c.name;
                break;
            case From::Installed:
                EXPECT_EQ(chosen.getJavaHomePath(), installed) << c.name;
                EXPECT_EQ(chosen.getVersion(), L"1.8.0_301") << c.name;
                break;
            case From::Failure:
                break;
        }
    }
}

TEST_F(ApplicationRuntime, IsTakenAsAConfiguredJavaHomeIsAndTheLogSaysWhy) {
    // The application chose its runtime: the bounds and the bundle setting,
    // which rule out installed Java, do not apply to it.
    Properties record = recordFor(L"app");
    const std::wstring runtime = makeHome(dir, L"app/runtime", HomeLayout::Runtime, {L"server"});
    record.setMinJavaVersion(L"99");
    record.setJavaBundle(L"require_sdk");
    JVMSelector selector(record.selectionCriteria());
    const JVMCandidate chosen = selector.getMostAppropriateJvm();
    const std::wstring library = runtime + platform::kDirSeparator + inside(L"server");
    EXPECT_EQ(chosen.getJvmPath(), library);
    const std::vector<std::wstring> expected = {
        L"Chosen: " + library + L" (in the application's own Java runtime " + runtime +
            L", as neither tovik.jvm.path nor tovik.java.home.path is set)",
        L"The version bounds and the bundle setting are not applied to the application's own runtime",
    };
    EXPECT_EQ(selector.selectionLog(), expected);

    // Without those settings the log has the choice alone.
    Properties plain = recordFor(L"app");
    JVMSelector plainSelector(plain.selectionCriteria());
    plainSelector.getMostAppropriateJvm();
    EXPECT_EQ(plainSelector.selectionLog(), std::vector<std::wstring>{expected[0]});
}

TEST_F(ApplicationRuntime, WithoutOneTheLogSaysSoAndTheSearchGoesOn) {
    // Nothing, or a file where the folder would be: today's search.
    for (bool file : {false, true}) {
        Properties record = recordFor(file ? L"with-file" : L"empty");
        if (file) dir.write(L"with-file/runtime", "not a folder");
        JVMSelector selector(record.selectionCriteria());
        EXPECT_EQ(selector.getMostAppropriateJvm().getJavaHomePath(), installed) << file;
        ASSERT_FALSE(selector.selectionLog().empty());
        EXPECT_EQ(selector.selectionLog()[0], L"No runtime folder of the application at " +
                                                  record.selectionCriteria().applicationRuntimePath)
            << file;
    }
}

TEST_F(ApplicationRuntime, ALibraryOfAnotherMachineIsPassedOverForOneOfItsOwn) {
    // A client JVM of another machine beside a server JVM of this one: the
    // server JVM is taken, and the log says why the client was left out.
    Properties record = recordFor(L"app");
    const std::wstring runtime = makeHome(dir, L"app/runtime", HomeLayout::Runtime, {L"server"},
                                          libraryImage(buildMachine()));
    dir.write(L"app/runtime/" + jvmLibraryRelative(HomeLayout::Runtime, L"client"), libraryImage(otherMachines()[0]));
    JVMSelector selector(record.selectionCriteria());
    const JVMCandidate chosen = selector.getMostAppropriateJvm();
    EXPECT_EQ(chosen.getJvmPath(), runtime + platform::kDirSeparator + inside(L"server"));
    ASSERT_FALSE(selector.selectionLog().empty());
    EXPECT_EQ(selector.selectionLog()[0], L"Left out " + runtime + platform::kDirSeparator + inside(L"client") +
                                              L": built for " + otherMachines()[0] + L", this launcher loads " +
                                              platform::ownMachine());
}

}  // namespace
}  // namespace tovik
