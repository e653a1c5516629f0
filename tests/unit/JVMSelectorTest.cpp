// The choice among the installations the four original registry keys record,
// and the configured JVM and Java home. Natively the registry is the double;
// under Wine the same cases run against the real registry of the test prefix.
#include "jvm/JVMSelector.h"

#include <filesystem>

#include "jvm/ComparableVersion.h"
#include "JvmSelectionFixture.h"
#include "platform/Files.h"

namespace tovik {
namespace {

using namespace test;

std::wstring lib(const std::wstring& home, HomeLayout layout, const std::wstring& type) {
    return home + platform::kDirSeparator + native(jvmLibraryRelative(layout, type));
}

// Drops the first 16 characters of each ordering key, which is the padded version:
// "001.006.000.031." is four groups of three digits and a dot. What remains is the bundle and
// JVM-type ranks, such as "B2.D2.".
std::vector<std::wstring> keyEndings(const std::vector<JVMCandidate>& candidates) {
    std::vector<std::wstring> endings;
    for (const JVMCandidate& c : candidates) endings.push_back(c.orderingKey().substr(16));
    return endings;
}

// Adds the two installations that most cases share to the registry fixture. kit and runtime hold
// the homes that install returns, and stay empty in tests that never call installKitAndRuntime.
class OriginalKeys : public JvmSelection {
protected:
    // A runtime 1.6.0_31 with only a client JVM and a kit 1.6.0_31 with both.
    void installKitAndRuntime() {
        kit = install(kJdkKey, L"1.6.0_31", L"jdk6", HomeLayout::Java8Kit, {L"client", L"server"});
        runtime = install(kJreKey, L"1.6.0_31", L"jre6", HomeLayout::Runtime, {L"client"});
    }
    std::wstring kit, runtime;
};

// With nothing installed there are no candidates, so the selector reports the generic failure
// before any setting is checked.
TEST_F(OriginalKeys, NoInstallationIsNoAcceptableJvm) {
    EXPECT_EQ(firstLine(failure()), L"Error in Java launcher. No acceptable JVMs were found.");
}

TEST_F(OriginalKeys, KitAndRuntimeOfTheSameVersion) {
    installKitAndRuntime();
    // ranked() lists kit client, runtime client, kit server. That is not key order: the greatest
    // ending, B2.D2., is second.
    const std::vector<JVMCandidate> candidates = ranked();
    ASSERT_EQ(candidates.size(), 3u);
    EXPECT_EQ(keyEndings(candidates), (std::vector<std::wstring>{L"B1.D2.", L"B2.D2.", L"B1.D1."}));
    EXPECT_EQ(candidates[0].getJvmPath(), lib(kit, HomeLayout::Java8Kit, L"client"));
    EXPECT_EQ(candidates[1].getJvmPath(), lib(runtime, HomeLayout::Runtime, L"client"));
    EXPECT_EQ(candidates[2].getJvmPath(), lib(kit, HomeLayout::Java8Kit, L"server"));

    // choose() takes the greatest key. The runtime client (B2.D2.) beats the kit client (B1.D2.)
    // because, with no bundle setting, jre ranks 2 and sdk ranks 1.
    const JVMCandidate chosen = choose();
    EXPECT_EQ(chosen.getJvmPath(), lib(runtime, HomeLayout::Runtime, L"client"));
    EXPECT_EQ(chosen.getJavaBundle(), L"jre");
    EXPECT_EQ(chosen.getVersion(), L"1.6.0_31");
    EXPECT_EQ(chosen.getJavaHomePath(), runtime);
    // The full key is the version padded to three digits per part, followed by the bundle rank and
    // then the type rank.
    EXPECT_EQ(chosen.orderingKey(), L"001.006.000.031.B2.D2.");
    EXPECT_TRUE(logHas(L"Chosen: " + chosen.getJvmPath())) << logText();
    EXPECT_TRUE(logHas(L"Not chosen: " + lib(kit, HomeLayout::Java8Kit, L"server"))) << logText();
}

// With prefer_server the type rank comes before the bundle rank, and server takes 2 while client
// drops to 1. So the kit server, D2.B1., is greatest even though its bundle rank is lower.
TEST_F(OriginalKeys, PreferServerPutsTheTypeSuffixFirst) {
    installKitAndRuntime();
    properties.setCustomBinJvmDir(L"prefer_server");
    EXPECT_EQ(keyEndings(ranked()), (std::vector<std::wstring>{L"D1.B1.", L"D1.B2.", L"D2.B1."}));
    EXPECT_EQ(choose().getJvmPath(), lib(kit, HomeLayout::Java8Kit, L"server"));
}

TEST_F(OriginalKeys, SettingsChooseAmongKitAndRuntime) {
    // The ranks read from these cases are 3 for a required match, 2 for the preferred side and 1
    // otherwise. With no setting, jre and client get 2. The first letter of the ending shows which
    // setting leads.
    struct Case { std::wstring bundle; std::wstring type; std::wstring home; std::wstring jvmType; std::wstring key; } cases[] = {
        {L"", L"", L"jre6", L"client", L"B2.D2."},
        {L"prefer_sdk", L"", L"jdk6", L"client", L"B2.D2."},
        {L"require_sdk", L"", L"jdk6", L"client", L"B3.D2."},
        {L"", L"require_server", L"jdk6", L"server", L"D3.B1."},
        {L"require_jre", L"prefer_server", L"jre6", L"client", L"B3.D1."},
        {L"prefer_sdk", L"require_server", L"jdk6", L"server", L"D3.B2."},
        {L"prefer_jre", L"prefer_server", L"jre6", L"client", L"B2.D1."},
    };
    installKitAndRuntime();
    // The same properties object is reused, so each case sets both fields to overwrite the
    // previous case. The installations stay the same across cases.
    for (const Case& c : cases) {
        properties.setJavaBundle(c.bundle);
        properties.setCustomBinJvmDir(c.type);
        const JVMCandidate chosen = choose();
        const HomeLayout layout = c.home == L"jdk6" ? HomeLayout::Java8Kit : HomeLayout::Runtime;
        // dir.file maps the folder names "jdk6" and "jre6" to the homes that installKitAndRuntime
        // created.
        EXPECT_EQ(chosen.getJvmPath(), lib(dir.file(c.home), layout, c.jvmType)) << narrow(c.bundle + L"/" + c.type);
        EXPECT_EQ(chosen.orderingKey().substr(16), c.key) << narrow(c.bundle + L"/" + c.type);
    }
}

TEST_F(OriginalKeys, RequireServerKeepsOnlyServerCandidates) {
    installKitAndRuntime();
    properties.setCustomBinJvmDir(L"require_server");
    JVMSelector selector(properties.selectionCriteria());
    std::vector<JVMCandidate> candidates = ranked();
    // require_server keeps only server JVMs. The runtime has only a client JVM, so the kit server
    // is the single candidate, with the required rank 3 first.
    selector.removeUnacceptableVersions(candidates);
    ASSERT_EQ(candidates.size(), 1u);
    EXPECT_EQ(candidates[0].getBinJvmDir(), L"server");
    EXPECT_EQ(candidates[0].orderingKey(), L"001.006.000.031.D3.B1.");
}

// Both installations are kits, so require_jre leaves no candidate. The log quotes the bundle
// setting that excluded them.
TEST_F(OriginalKeys, RequireJreWithOnlyKitsFindsNothing) {
    install(kJdkKey, L"1.8.0_301", L"jdk8", HomeLayout::Java8Kit, {L"client", L"server"});
    install(kJdkKey, L"1.7.0_80", L"jdk7", HomeLayout::Java8Kit, {L"server"});
    properties.setJavaBundle(L"require_jre");
    EXPECT_EQ(firstLine(failure()), L"Error in Java launcher. No acceptable JVMs were found.");
    EXPECT_TRUE(logHas(L"settings are bundle \"require_jre\"")) << logText();
}

TEST_F(OriginalKeys, VersionBounds) {
    struct Case { std::wstring min; std::wstring max; std::wstring chosen; } cases[] = {
        {L"", L"", L"1.8.0_301"},
        {L"1.6", L"", L"1.8.0_301"},
        {L"", L"1.7.0_99", L"1.7.0_80"},
        {L"1.7", L"1.7.0_80", L"1.7.0_80"},    // both bounds are inclusive
        {L"1.6", L"1.6.0_31", L"1.6.0_31"},
        {L"", L"1.6", L""},                     // 001.006.000.031. is above 001.006.000.000.
        {L"1.9", L"", L""},
        {L"1.7.0_81", L"1.8.0_300", L""},
    };
    install(kJreKey, L"1.6.0_31", L"jre6", HomeLayout::Runtime, {L"client"});
    install(kJreKey, L"1.7.0_80", L"jre7", HomeLayout::Runtime, {L"client"});
    install(kJreKey, L"1.8.0_301", L"jre8", HomeLayout::Runtime, {L"server"});
    // Each case overwrites both bounds. An empty bound means no limit on that side.
    for (const Case& c : cases) {
        properties.setMinJavaVersion(c.min);
        properties.setMaxJavaVersion(c.max);
        const std::string label = narrow(c.min + L".." + c.max);
        if (c.chosen.empty()) {
            EXPECT_EQ(firstLine(failure()), L"Error in Java launcher. No acceptable JVMs were found.") << label;
            // A failing case may exclude candidates from either side. For example,
            // 1.7.0_81..1.8.0_300 drops 1.7.0_80 as below and 1.8.0_301 as above, so either
            // message is accepted.
            EXPECT_TRUE(logHas(L"is below the minimum") || logHas(L"is above the maximum")) << logText();
        } else {
            EXPECT_EQ(choose().getVersion(), c.chosen) << label;
        }
    }
}

// The higher version has no client or server folder, so it is left out with a log line, and the
// lower version with a client JVM is chosen.
TEST_F(OriginalKeys, AHomeWithNeitherJvmTypeIsDroppedSilently) {
    install(kJreKey, L"1.8.0_301", L"empty8", HomeLayout::Runtime, {});
    install(kJreKey, L"1.7.0_80", L"jre7", HomeLayout::Runtime, {L"client"});
    EXPECT_EQ(choose().getVersion(), L"1.7.0_80");
    EXPECT_TRUE(logHas(L"no client or server JVM")) << logText();
}

// Recording the same home under the native JRE key and the Wow JRE key yields two candidates with
// equal keys. The one found first is kept, and the later one is logged as equal.
TEST_F(OriginalKeys, TheSameHomeUnderBothViewsGivesEqualKeysAndTheFirstWins) {
    const std::wstring home = install(kJreKey, L"1.8.0_301", L"jre8", HomeLayout::Runtime, {L"client"});
    registry.setString(kWowJreKey + L"\\1.8.0_301", L"JavaHome", home);
    const std::vector<JVMCandidate> candidates = ranked();
    ASSERT_EQ(candidates.size(), 2u);
    EXPECT_EQ(candidates[0].toString(), candidates[1].toString());
    EXPECT_EQ(choose().getJavaHomePath(), home);
    EXPECT_TRUE(logHas(L"equal to the chosen key but found later")) << logText();

    // Two homes of one version: the one the earlier key records is chosen.
    const std::wstring other = install(kWowJdkKey, L"1.8.0_301", L"other8", HomeLayout::Runtime, {L"client"});
    // Both Wow keys now record other, while kJreKey still records home, so the same version has
    // two different homes.
    registry.setString(kWowJreKey + L"\\1.8.0_301", L"JavaHome", other);
    EXPECT_EQ(choose().getJavaHomePath(), home);
}

// An unknown bundle value is only rejected when a candidate is ranked.
TEST_F(OriginalKeys, ASettingOutsideItsTable) {
    properties.setJavaBundle(L"prefer_nothing");
    // Without a candidate the setting is never looked at.
    EXPECT_EQ(firstLine(failure()), L"Error in Java launcher. No acceptable JVMs were found.");
    install(kJreKey, L"1.8.0_301", L"jre8", HomeLayout::Runtime, {L"client"});
    EXPECT_EQ(failure(), L"Error in Java launcher. Desired Java bundle settings are not correct.");
    // Both settings are now invalid, yet the JVM-type message is the one reported.
    properties.setCustomBinJvmDir(L"fastest");
    EXPECT_EQ(failure(), L"Error in Java launcher. Desired JVM settings are not correct.");
}

TEST_F(OriginalKeys, ModernKitWithoutJreFolderIsFoundUnderTheOriginalKeys) {
    // A kit without a jre folder keeps its JVM in its own bin folder, whichever
    // key records it (once it was not found under the original keys).
    const std::wstring home = install(kJdkKey, L"17.0.1", L"jdk17", HomeLayout::Runtime, {L"server"});
    const JVMCandidate chosen = choose();
    EXPECT_EQ(chosen.getJavaHomePath(), home);
    EXPECT_EQ(chosen.getJvmPath(), home + platform::kDirSeparator + native(jvmLibraryRelative(HomeLayout::Runtime, L"server")));
    // The home uses the runtime layout, yet the bundle is "sdk", so the bundle follows the
    // registry key that recorded it.
    EXPECT_EQ(chosen.getJavaBundle(), L"sdk");
}

// The choice log word for word, one line of each kind: what was found where,
// each candidate left out and why, the one chosen and why the others were not.
TEST_F(OriginalKeys, TheChoiceLogSaysEveryStepInFull) {
    // One installation per key, so that the registry's own order of subkeys
    // does not matter.
    const std::wstring modernJreKey = L"SOFTWARE\\JavaSoft\\JRE";
    // Each install uses a different key, so the log order follows the order in which the keys are
    // read.
    const std::wstring jdk7 = install(kJdkKey, L"1.7.0_80", L"jdk7", HomeLayout::Java8Kit, {L"server"});
    const std::wstring jre8 = install(kJreKey, L"1.8.0_301", L"jre8", HomeLayout::Runtime, {L"client", L"server"});
    const std::wstring jre6 = install(kWowJdkKey, L"1.6.0_31", L"jre6", HomeLayout::Runtime, {L"client"});
    const std::wstring jre9 = install(kWowJreKey, L"1.9.0_1", L"jre9", HomeLayout::Runtime, {L"server"});
    const std::wstring empty = install(modernJreKey, L"1.8.0_200", L"empty", HomeLayout::Runtime, {});
    // These settings exclude jdk7 as an sdk, jre6 as below 1.7 and jre9 as above 1.8.0_999. jre6
    // is reported as sdk because kWowJdkKey records it. The JVM-less home is excluded first.
    properties.setMinJavaVersion(L"1.7");
    properties.setMaxJavaVersion(L"1.8.0_999");
    properties.setJavaBundle(L"require_jre");
    // Both JVMs of jre8 pass. The client, with B3.D2., beats the server, with B3.D1., because
    // neither type is asked for and client then ranks 2.
    EXPECT_EQ(choose().getJvmPath(), lib(jre8, HomeLayout::Runtime, L"client"));
    const std::vector<std::wstring> expected = {
        L"Found sdk 1.7.0_80 at " + jdk7 + L" in HKLM\\" + kJdkKey,
        L"Found jre 1.8.0_301 at " + jre8 + L" in HKLM\\" + kJreKey,
        L"Found sdk 1.6.0_31 at " + jre6 + L" in HKLM\\" + kWowJdkKey,
        L"Found jre 1.9.0_1 at " + jre9 + L" in HKLM\\" + kWowJreKey,
        L"Found jre 1.8.0_200 at " + empty + L" in HKLM\\" + modernJreKey,
        // The folder searched is the layout's (below the home).
        L"Left out jre 1.8.0_200 at " + empty + L": no client or server JVM in " + empty,
        L"Left out " + lib(jdk7, HomeLayout::Java8Kit, L"server") +
            L": a sdk server JVM, but the settings are bundle \"require_jre\" and JVM type \"\"",
        L"Left out " + lib(jre6, HomeLayout::Runtime, L"client") + L": version 1.6.0_31 is below the minimum 1.7",
        L"Left out " + lib(jre9, HomeLayout::Runtime, L"server") + L": version 1.9.0_1 is above the maximum 1.8.0_999",
        L"Chosen: " + lib(jre8, HomeLayout::Runtime, L"client") + L" (jre 1.8.0_301 at " + jre8 +
            L", key 001.008.000.301.B3.D2., the greatest key)",
        L"Not chosen: " + lib(jre8, HomeLayout::Runtime, L"server") +
            L" (key 001.008.000.301.B3.D1., smaller than the chosen key)",
    };
    ASSERT_EQ(log().size(), expected.size()) << logText();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // For the JVM-less home the line ends with a folder below the home. Only its prefix is
        // compared, and the check for no space after it ensures that only a path follows.
        if (i == 5) {
            EXPECT_EQ(log()[i].substr(0, expected[i].size()), expected[i]) << logText();
            EXPECT_EQ(log()[i].find(L' ', expected[i].size()), std::wstring::npos) << logText();
        } else {
            EXPECT_EQ(log()[i], expected[i]) << logText();
        }
    }
}

// A configured JVM path bypasses the registry search, the bundle check and the version bounds. The
// resulting candidate carries nothing but that path.
TEST_F(JvmSelection, ConfiguredJvmPathWinsOutright) {
    install(kJreKey, L"1.8.0_301", L"jre8", HomeLayout::Runtime, {L"client"});
    dir.write(L"custom/jvm.bin", "");
    properties.setCustomJvmPath(dir.file(L"custom/jvm.bin"));
    properties.setJavaBundle(L"prefer_nothing");   // not consulted
    properties.setMinJavaVersion(L"99");
    const JVMCandidate chosen = choose();
    JVMCandidate expected;
    expected.setJvmPath(properties.getCustomJvmPath());
    EXPECT_EQ(chosen.toString(), expected.toString());

    // Once the file is deleted, the configured path fails with its own message instead of falling
    // back to the registry installation.
    std::filesystem::remove(std::filesystem::path(dir.file(L"custom/jvm.bin")));
    EXPECT_EQ(failure(), L"Error in Java launcher. This JVM file could not be found: " + properties.getCustomJvmPath());
}

TEST_F(JvmSelection, ConfiguredJavaHome) {
    const std::wstring kit = makeHome(dir, L"kit", HomeLayout::Java8Kit, {L"client"});
    properties.setCustomJavaHomePath(kit);
    properties.setMinJavaVersion(L"99");   // not consulted
    const JVMCandidate chosen = choose();
    EXPECT_EQ(chosen.getJvmPath(), lib(kit, HomeLayout::Java8Kit, L"client"));
    // For the Java8Kit layout the Java home is the home's jre folder. Version and bundle stay
    // empty because they are not read for a configured home.
    EXPECT_EQ(chosen.getJavaHomePath(), kit + native(L"/jre"));
    EXPECT_EQ(chosen.getVersion(), L"");
    EXPECT_EQ(chosen.getJavaBundle(), L"");
}

TEST_F(JvmSelection, ConfiguredJavaHomeByJvmType) {
    struct Case { std::wstring setting; std::vector<std::wstring> types; std::wstring chosenType; std::wstring failure; } cases[] = {
        {L"", {L"client", L"server"}, L"client", L""},
        {L"prefer_server", {L"client", L"server"}, L"server", L""},
        {L"prefer_server", {L"client"}, L"client", L""},
        {L"require_client", {L"client", L"server"}, L"client", L""},
        {L"require_server", {L"client"}, L"", L"The server JVM could not be found for Java home: "},
        {L"require_client", {L"server"}, L"", L"The client JVM could not be found for Java home: "},
        {L"prefer_client", {}, L"", L"A JVM could not be found for Java home: "},
        {L"", {}, L"", L"A JVM could not be found for Java home: "},
    };
    int index = 0;
    for (const Case& c : cases) {
        // A distinct home folder per case keeps one case's JVM folders from leaking into the next.
        const std::wstring home = makeHome(dir, L"home" + std::to_wstring(index++), HomeLayout::Runtime, c.types);
        // A fresh Properties object per case means no earlier setting carries over.
        Properties record;
        record.setCustomJavaHomePath(home);
        record.setCustomBinJvmDir(c.setting);
        const std::string label = narrow(c.setting) + " #" + std::to_string(index);
        if (c.failure.empty()) {
            EXPECT_EQ(JVMSelector(record.selectionCriteria()).getMostAppropriateJvm().getJvmPath(), lib(home, HomeLayout::Runtime, c.chosenType)) << label;
        } else {
            // reportedText captures the error that selection reports. Each failure message ends
            // with the home path that was searched.
            EXPECT_EQ(reportedText([&] { JVMSelector(record.selectionCriteria()).getMostAppropriateJvm(); }),
                      L"Error in Java launcher. " + c.failure + home) << label;
        }
    }
}

}  // namespace
}  // namespace tovik
