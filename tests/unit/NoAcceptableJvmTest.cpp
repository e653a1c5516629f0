// What a failed JVM choice tells the user: the system's sentence, what the
// configuration asks for, and each installation found with the reason it was
// not taken. Natively the registry is the double; under Wine the same cases
// run against the test prefix's real registry.
#include "jvm/NoAcceptableJvm.h"

#include <functional>
#include <string>
#include <vector>

#include "JvmSelectionFixture.h"
#include "platform/DecimalText.h"
#include "platform/Files.h"
#include "platform/Libraries.h"

namespace tovik {
namespace {

using namespace test;

// The helpers rebuild the paths and the machine wording that the failure text must contain from
// the same layout functions the installs use, so the expected strings follow any change in layout.
class NoAcceptableJvmText : public JvmSelection {
protected:
    // Joins a home with the JVM library path for a layout and JVM type, after native() has turned
    // the relative part into this platform's form.
    std::wstring lib(const std::wstring& home, HomeLayout layout, const std::wstring& type) {
        return home + platform::kDirSeparator + native(jvmLibraryRelative(layout, type));
    }
    // The folder a runtime's JVM libraries are searched in.
    std::wstring runtimeLibraryFolder(const std::wstring& home) {
        // Cuts the client library path twice at the last separator: the first cut drops the file
        // name, the second drops the client folder and keeps its trailing separator through the
        // +1. For example, H/a/client/x becomes H/a/client, then H/a/.
        const std::wstring library = lib(home, HomeLayout::Runtime, L"client");
        const std::wstring withoutName = library.substr(0, library.find_last_of(platform::kDirSeparator));
        return withoutName.substr(0, withoutName.find_last_of(platform::kDirSeparator) + 1);
    }
    // Only "i386" is called 32-bit; every other machine name is worded as 64-bit. For example,
    // i386 gives "32-bit (i386)".
    std::wstring machineText(const std::wstring& machine) {
        return (machine == L"i386" ? L"32-bit (" : L"64-bit (") + machine + L")";
    }
};

// Each case installs and configures through the fixture, then returns the lines expected after the
// fixed first sentence; the whole message is compared, so any extra or missing line fails.
TEST_F(NoAcceptableJvmText, SaysWhatWasWantedAndWhatWasFound) {
    struct Case {
        const char* what;
        // Installs, configures, and answers the text expected after the sentence.
        std::function<std::wstring()> setUp;
    };
    // The lambdas capture by reference, so they use the fixture's registry, properties and folder
    // when they are called inside the loop.
    const Case cases[] = {
        {"nothing installed", [&] { return std::wstring(L"Found: no Java installation."); }},
        {"too old",
         [&] {
             // The home returned by install goes into the expected text, so the path in the
             // message must match it character for character.
             const std::wstring home = install(kJreKey, L"1.8.0_301", L"jre8", HomeLayout::Runtime, {L"server"});
             properties.setMinJavaVersion(L"11");
             return L"Wanted: Java 11 or later (tovik.min.java.version).\n"
                    L"Found: Java 1.8.0_301 (runtime) at " + home + L": too old.";
         }},
        {"too new, both bounds",
         [&] {
             const std::wstring home = install(kJdkKey, L"17.0.2", L"jdk17", HomeLayout::Runtime, {L"server"});
             // With both bounds set, the Wanted line shows the range and names both properties;
             // 17.0.2 lies above 1.8.0_999, so the reason is "too new".
             properties.setMinJavaVersion(L"1.7");
             properties.setMaxJavaVersion(L"1.8.0_999");
             return L"Wanted: Java 1.7 to 1.8.0_999 (tovik.min.java.version, tovik.max.java.version).\n"
                    L"Found: Java 17.0.2 (development kit) at " + home + L": too new.";
         }},
        {"a kit where a runtime is required",
         [&] {
             // The Java8Kit layout makes the home a development kit, which the require_jre bundle
             // setting rejects even though its version passes.
             const std::wstring home = install(kJdkKey, L"1.8.0_301", L"jdk8", HomeLayout::Java8Kit, {L"server"});
             properties.setJavaBundle(L"require_jre");
             return L"Wanted: a runtime (tovik.java.bundle=require_jre).\n"
                    L"Found: Java 1.8.0_301 (development kit) at " + home +
                    L": a development kit, but a runtime is required.";
         }},
        {"a client JVM where the server JVM is required",
         [&] {
             const std::wstring home = install(kJreKey, L"1.8.0_301", L"jre8client", HomeLayout::Runtime, {L"client"});
             properties.setCustomBinJvmDir(L"require_server");
             return L"Wanted: the server JVM (tovik.bin.jvm.dir=require_server).\n"
                    L"Found: Java 1.8.0_301 (runtime) at " + home + L": a client JVM, but the server JVM is required.";
         }},
        {"no JVM library",
         [&] {
             // The list of JVM types is empty, so the home has no client or server library; the
             // reason names the folder where the runtime's libraries are searched.
             const std::wstring home = install(kJreKey, L"1.8.0_301", L"broken", HomeLayout::Runtime, {});
             return L"Found: Java 1.8.0_301 (runtime) at " + home + L": no JVM library (no client or server JVM in " +
                    runtimeLibraryFolder(home) + L").";
         }},
        {"another machine",
         [&] {
             // The home is built with a library image for a machine other than this process's and
             // is registered by a direct registry entry. The version in the message, 17.0.1, is
             // the one in that key's name.
             const std::wstring machine = otherMachines().front();
             const std::wstring home =
                 makeHome(dir, L"foreign", HomeLayout::Runtime, {L"server"}, libraryImage(machine));
             registry.setString(kJreKey + L"\\17.0.1", L"JavaHome", home);
             return L"Wanted: a JVM built for " + machineText(platform::ownMachine()) + L", as this launcher is.\n" +
                    L"Found: Java 17.0.1 (runtime) at " + home + L": built for " + machineText(machine) + L".";
         }},
        {"one line per installation, with its first reason",
         [&] {
             // Both JVMs of the home are too old: the home is named once.
             const std::wstring home = install(kJreKey, L"1.6.0_31", L"jre6", HomeLayout::Runtime, {L"client", L"server"});
             // The minimum of 1.8 rejects both the client and the server JVM of the one home, yet
             // only one Found line is expected.
             properties.setMinJavaVersion(L"1.8");
             return L"Wanted: Java 1.8 or later (tovik.min.java.version).\n"
                    L"Found: Java 1.6.0_31 (runtime) at " + home + L": too old.";
         }},
    };
    // The cases share one fixture, so each starts from the same state. Otherwise an earlier case's
    // installation or bound would show up in a later case's message.
    for (const Case& c : cases) {
        // Failures are labelled with the case's description.
        SCOPED_TRACE(c.what);
        registry.clear();
        properties.setMinJavaVersion(L"");
        properties.setMaxJavaVersion(L"");
        properties.setJavaBundle(L"");
        properties.setCustomBinJvmDir(L"");
        // setUp runs after the reset and before failure(), because it both configures the
        // selection and builds the expected text.
        const std::wstring expected = c.setUp();
        EXPECT_EQ(failure(), L"Error in Java launcher. No acceptable JVMs were found.\n" + expected);
    }
}

// A folder that is no Java home is named with the reason, whether JAVA_HOME
// or an installation folder led to it.
TEST_F(NoAcceptableJvmText, AFolderThatIsNoJavaHomeIsNamedWithTheReasonWhereverItWasFound) {
    // The expected text has no version or kind, only the folder and its reason.
    const std::wstring home = makeHome(dir, L"jvm/no-release", HomeLayout::Runtime, {L"server"});
    const std::wstring expected =
        L"Error in Java launcher. No acceptable JVMs were found.\nFound: " + home + L": no release file.";
    {
        SCOPED_TRACE("JAVA_HOME");
        // This first block reaches the folder through JAVA_HOME.
        ScopedEnvironment javaHome(L"JAVA_HOME", home);
        EXPECT_EQ(failure(), expected);
    }
    {
        SCOPED_TRACE("an installation folder");
        // The installation folder is the home's parent, jvm, so the home is found by searching it.
        // Both routes must give exactly the same text.
        JVMSelector::installationFolders() = {dir.file(L"jvm")};
        EXPECT_EQ(failure(), expected);
    }
}

TEST_F(NoAcceptableJvmText, NamesAtMostTenInstallationsAndCountsTheRest) {
    // A minimum of 99 rejects every installation, so all 13 homes made by the loop (i from 10 to
    // 22) fail. Versions 1.10.0 to 1.22.0 and folders jre10 to jre22 keep them distinct.
    properties.setMinJavaVersion(L"99");
    for (int i = 10; i < 23; ++i) {
        const std::wstring version = L"1." + platform::decimalText(static_cast<unsigned>(i)) + L".0";
        install(kJreKey, version, L"jre" + platform::decimalText(static_cast<unsigned>(i)), HomeLayout::Runtime,
                {L"server"});
    }
    const std::wstring text = failure();
    std::size_t found = 0;
    std::size_t at = 0;
    // Counts each occurrence of "\nFound: ", so only lines that start with Found are counted.
    // Moving at one past the match makes the next search begin after it.
    while ((at = text.find(L"\nFound: ", at)) != std::wstring::npos) {
        ++found;
        ++at;
    }
    EXPECT_EQ(found, NoAcceptableJvm::kMaxFoundLines) << narrow(text);
    // 13 installations less the 3 counted in this line leaves the number of named lines checked
    // above.
    EXPECT_NE(text.find(L"\nAnd 3 more installations."), std::wstring::npos) << narrow(text);
}

}  // namespace
}  // namespace tovik
