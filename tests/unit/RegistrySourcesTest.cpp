// The registry sources after the four original keys, the JVMs of another
// machine type, and JAVA_HOME as the last resort.
#include "jvm/RegistrySource.h"

#include "JvmSelectionFixture.h"
#include "platform/Files.h"

namespace tovik {
namespace {

using namespace test;

std::wstring lib(const std::wstring& home, HomeLayout layout, const std::wstring& type) {
    return home + platform::kDirSeparator + native(jvmLibraryRelative(layout, type));
}

// One installation as a vendor's installer records it.
struct VendorCase {
    std::wstring key;          // below SOFTWARE\ (or SOFTWARE\Wow6432Node\)
    std::wstring subkey;       // the installation's subkey
    std::wstring valueSubkey;  // below it, where the home value is
    std::wstring valueName;
    std::wstring version;      // what the candidate's version must be
    std::wstring bundle;
};

const VendorCase kVendorCases[] = {
    {L"JavaSoft\\JDK", L"17.0.8", L"", L"JavaHome", L"17.0.8", L"sdk"},
    {L"JavaSoft\\JRE", L"11.0.2", L"", L"JavaHome", L"11.0.2", L"jre"},
    {L"Eclipse Adoptium\\JDK", L"21.0.4.7", L"\\hotspot\\MSI", L"Path", L"21.0.4.7", L"sdk"},
    {L"Eclipse Adoptium\\JRE", L"17.0.12.7", L"\\hotspot\\MSI", L"Path", L"17.0.12.7", L"jre"},
    {L"AdoptOpenJDK\\JDK", L"11.0.10.9", L"\\hotspot\\MSI", L"Path", L"11.0.10.9", L"sdk"},
    {L"AdoptOpenJDK\\JRE", L"8.0.282.8", L"\\hotspot\\MSI", L"Path", L"8.0.282.8", L"jre"},
    {L"Microsoft\\JDK", L"17.0.9.8", L"\\hotspot\\MSI", L"Path", L"17.0.9.8", L"sdk"},
    {L"Semeru\\JDK", L"17.0.8.1", L"\\openj9\\MSI", L"Path", L"17.0.8.1", L"sdk"},
    {L"Semeru\\JRE", L"11.0.20.1", L"\\openj9\\MSI", L"Path", L"11.0.20.1", L"jre"},
    {L"Azul Systems\\Zulu", L"zulu-17", L"", L"InstallationPath", L"17", L"sdk"},
    {L"Azul Systems\\Zulu", L"zulu-11-jre", L"", L"InstallationPath", L"11", L"jre"},
    {L"BellSoft\\Liberica", L"jdk-21", L"", L"InstallationPath", L"21", L"sdk"},
    {L"BellSoft\\Liberica", L"jre-8", L"", L"InstallationPath", L"8", L"jre"},
};

class FurtherSources : public JvmSelection {};

TEST_F(FurtherSources, EverySourceInBothViewsFindsAModernHome) {
    for (const wchar_t* view : {L"SOFTWARE\\", L"SOFTWARE\\Wow6432Node\\"}) {
        int index = 0;
        for (const VendorCase& c : kVendorCases) {
            registry.clear();   // only this installation
            const std::wstring home = makeHome(dir, std::wstring(view[9] ? L"wow" : L"plain") + std::to_wstring(index++),
                                               HomeLayout::Runtime, {L"server"});
            registry.setString(view + c.key + L"\\" + c.subkey + c.valueSubkey, c.valueName, home);
            const std::string label = narrow(view + c.key + L"\\" + c.subkey);
            JVMCandidate chosen;
            {
                RecordingErrorSink sink;
                try {
                    chosen = choose();
                } catch (const ProcessExit&) {
                    ADD_FAILURE() << label << ": " << narrow(sink.texts.back());
                    continue;
                }
            }
            EXPECT_EQ(chosen.getJavaHomePath(), home) << label;
            EXPECT_EQ(chosen.getVersion(), c.version) << label;
            EXPECT_EQ(chosen.getJavaBundle(), c.bundle) << label;
            EXPECT_EQ(chosen.getBinJvmDir(), L"server") << label;
            // A kit without a jre folder: the JVM and the JRE path are in the home's own folders.
            EXPECT_EQ(chosen.getJvmPath(), lib(home, HomeLayout::Runtime, L"server")) << label;
            EXPECT_TRUE(logHas(std::wstring(L"in HKLM\\") + view + c.key)) << label << "\n" << logText();
        }
    }
}

TEST_F(FurtherSources, AJava8KitFromAVendorKeepsItsJreFolder) {
    const std::wstring home = makeHome(dir, L"temurin8", HomeLayout::Java8Kit, {L"server"});
    makeHome(dir, L"temurin8", HomeLayout::Runtime, {});   // bin exists but holds no JVM
    registry.setString(L"SOFTWARE\\Eclipse Adoptium\\JDK\\8.0.392.8\\hotspot\\MSI", L"Path", home);
    JVMCandidate chosen = choose();
    EXPECT_EQ(chosen.getJvmPath(), lib(home, HomeLayout::Java8Kit, L"server"));
    EXPECT_EQ(chosen.getJavaBundle(), L"sdk");
}

TEST_F(FurtherSources, VendorVersionValuesAndNamesThatDoNotFit) {
    const std::wstring zulu = makeHome(dir, L"zulu", HomeLayout::Runtime, {L"server"});
    const std::wstring key = L"SOFTWARE\\Azul Systems\\Zulu\\zulu-17";
    registry.setString(key, L"InstallationPath", zulu);
    registry.setNumber(key, L"MajorVersion", 17);
    registry.setNumber(key, L"MinorVersion", 0);
    registry.setNumber(key, L"BuildNumber", 8);
    // Names without the vendor's shape are not installations.
    registry.setString(L"SOFTWARE\\Azul Systems\\Zulu\\zulu-latest", L"InstallationPath", zulu);
    registry.setString(L"SOFTWARE\\BellSoft\\Liberica\\liberica-17", L"InstallationPath", zulu);
    registry.setString(L"SOFTWARE\\BellSoft\\Liberica\\jdk-", L"InstallationPath", zulu);
    const std::vector<JVMCandidate> candidates = ranked();
    ASSERT_EQ(candidates.size(), 1u) << logText();
    EXPECT_EQ(candidates[0].getVersion(), L"17.0.8");

    properties.setMinJavaVersion(L"17.0.9");
    EXPECT_EQ(firstLine(failure()), L"Error in Java launcher. No acceptable JVMs were found.");
}

TEST_F(FurtherSources, AKitWithoutJreFolderInTheClassicKeyIsACandidateAndItsKeyStillComesFirst) {
    for (const std::wstring& classic : {kJdkKey, kWowJdkKey}) {
        registry.clear();
        const std::wstring home = makeHome(dir, L"classic" + std::to_wstring(classic.size()), HomeLayout::Runtime,
                                           {L"server"});
        registry.setString(classic + L"\\11.0.2", L"JavaHome", home);
        const std::wstring newer = makeHome(dir, L"newer" + std::to_wstring(classic.size()), HomeLayout::Runtime,
                                            {L"server"});
        registry.setString(L"SOFTWARE\\JavaSoft\\JDK\\11.0.2", L"JavaHome", newer);
        const std::vector<JVMCandidate> candidates = ranked();
        ASSERT_EQ(candidates.size(), 2u) << narrow(classic) << "\n" << logText();
        EXPECT_EQ(candidates[0].getJvmPath(), lib(home, HomeLayout::Runtime, L"server"));
        EXPECT_EQ(candidates[1].getJvmPath(), lib(newer, HomeLayout::Runtime, L"server"));
        // Equal versions: the earlier source wins.
        EXPECT_EQ(choose().getJavaHomePath(), home) << narrow(classic);
    }
    // A kit of the older layout in the classic key keeps its jre folder.
    registry.clear();
    const std::wstring old = makeHome(dir, L"jdk8", HomeLayout::Java8Kit, {L"client"});
    makeHome(dir, L"jdk8", HomeLayout::Runtime, {});
    registry.setString(kJdkKey + L"\\1.8.0_301", L"JavaHome", old);
    EXPECT_EQ(choose().getJvmPath(), lib(old, HomeLayout::Java8Kit, L"client"));
}

TEST_F(FurtherSources, TheOriginalKeysComeFirstAmongEqualKeys) {
    const std::wstring oracle = install(kJreKey, L"1.8.0_301", L"oracle8", HomeLayout::Runtime, {L"client"});
    const std::wstring temurin = makeHome(dir, L"temurin8", HomeLayout::Runtime, {L"client"});
    registry.setString(L"SOFTWARE\\Eclipse Adoptium\\JRE\\1.8.0_301\\hotspot\\MSI", L"Path", temurin);
    EXPECT_EQ(choose().getJavaHomePath(), oracle);
    // A greater version from a vendor's key wins as usual.
    const std::wstring newer = makeHome(dir, L"temurin17", HomeLayout::Runtime, {L"server"});
    registry.setString(L"SOFTWARE\\Eclipse Adoptium\\JRE\\17.0.12.7\\hotspot\\MSI", L"Path", newer);
    EXPECT_EQ(choose().getJavaHomePath(), newer);
}

TEST_F(FurtherSources, JvmsOfAnotherMachineTypeAreLeftOut) {
    // Every other machine's JVM, the newer one each time: an x64 launcher
    // leaves out x86 and ARM64 JVMs (the 64-bit registry view of an ARM64
    // machine lists both x64 and ARM64 kits), an ARM64 launcher x64 and x86 ones.
    const std::wstring own = makeHome(dir, L"own", HomeLayout::Runtime, {L"server"}, libraryImage(buildMachine()));
    registry.setString(L"SOFTWARE\\JavaSoft\\JDK\\17.0.1", L"JavaHome", own);
    std::wstring foreign;
    for (const std::wstring& machine : otherMachines()) {
        foreign = makeHome(dir, L"foreign-" + machine, HomeLayout::Runtime, {L"server"}, libraryImage(machine));
        registry.setString(L"SOFTWARE\\JavaSoft\\JDK\\21.0.1", L"JavaHome", foreign);
        EXPECT_EQ(choose().getJavaHomePath(), own) << narrow(machine);
        EXPECT_TRUE(logHas(L"Left out " + lib(foreign, HomeLayout::Runtime, L"server") + L": built for " + machine +
                           L", this launcher loads " + buildMachine()))
            << logText();
    }
    const std::wstring unreadable = makeHome(dir, L"empty", HomeLayout::Runtime, {L"client"});

    // The original keys too: a library that cannot be loaded is never chosen.
    registry.setString(kJreKey + L"\\1.8.0_999", L"JavaHome", foreign);
    registry.setString(kJreKey + L"\\1.8.0_1", L"JavaHome", unreadable);
    properties.setMaxJavaVersion(L"1.8.0_999");
    // A library whose machine cannot be read stays a candidate.
    EXPECT_EQ(choose().getJavaHomePath(), unreadable);
}

TEST_F(FurtherSources, JavaHomeIsTriedLastWithTheSameRules) {
    const std::wstring javaHome = makeHome(dir, L"env-jdk", HomeLayout::Runtime, {L"server"});
    dir.write(L"env-jdk/release", "IMPLEMENTOR=\"Test\"\nJAVA_VERSION=\"11.0.2\"\n");
    ScopedEnvironment env(L"JAVA_HOME", javaHome + platform::kDirSeparator);

    JVMCandidate chosen = choose();
    EXPECT_EQ(chosen.getJavaHomePath(), javaHome);
    EXPECT_EQ(chosen.getVersion(), L"11.0.2");
    EXPECT_EQ(chosen.getJavaBundle(), L"jre");   // no compiler in its bin folder
    EXPECT_TRUE(logHas(L"trying JAVA_HOME")) << logText();

    properties.setMinJavaVersion(L"12");
    EXPECT_EQ(firstLine(failure()), L"Error in Java launcher. No acceptable JVMs were found.");
    properties.setMinJavaVersion(L"");
    properties.setJavaBundle(L"require_sdk");
    EXPECT_EQ(firstLine(failure()), L"Error in Java launcher. No acceptable JVMs were found.");
    properties.setJavaBundle(L"");

    // An acceptable installation in the registry wins over JAVA_HOME, even an older one.
    const std::wstring registered = install(kJreKey, L"1.8.0_301", L"jre8", HomeLayout::Runtime, {L"client"});
    EXPECT_EQ(choose().getJavaHomePath(), registered);
    EXPECT_FALSE(logHas(L"trying JAVA_HOME")) << logText();
}

TEST_F(FurtherSources, JavaHomeWithoutReleaseFileIsLeftOut) {
    const std::wstring javaHome = makeHome(dir, L"env-jdk", HomeLayout::Runtime, {L"server"});
    ScopedEnvironment env(L"JAVA_HOME", javaHome);
    EXPECT_EQ(firstLine(failure()), L"Error in Java launcher. No acceptable JVMs were found.");
    EXPECT_TRUE(logHas(L"Left out " + javaHome + L": no release file")) << logText();
}

TEST(RegistrySources, TheOriginalFourComeFirstAndEveryFurtherKeyHasBothViews) {
    constexpr std::size_t kOriginalRegistrySources = 4;  // the keys of Java 8 and earlier
    const std::vector<RegistrySource>& sources = registrySources();
    ASSERT_GE(sources.size(), kOriginalRegistrySources);
    EXPECT_EQ(std::wstring(sources[0].keyPath), kJdkKey);
    EXPECT_EQ(std::wstring(sources[1].keyPath), kJreKey);
    EXPECT_EQ(std::wstring(sources[2].keyPath), kWowJdkKey);
    EXPECT_EQ(std::wstring(sources[3].keyPath), kWowJreKey);
    for (std::size_t i = 0; i < kOriginalRegistrySources; ++i) {
        EXPECT_EQ(std::wstring(sources[i].homeValue), L"JavaHome");
        // A kit recorded in the classic keys may be one without a jre folder.
        EXPECT_EQ(sources[i].kitMayLackJre, std::wstring(sources[i].bundle) == L"sdk") << i;
    }
    const std::size_t further = sources.size() - kOriginalRegistrySources;
    ASSERT_EQ(further % 2, 0u);
    for (std::size_t i = 0; i < further / 2; ++i) {
        const RegistrySource& plain = sources[kOriginalRegistrySources + i];
        const RegistrySource& wow = sources[kOriginalRegistrySources + further / 2 + i];
        EXPECT_EQ(L"SOFTWARE\\Wow6432Node\\" + std::wstring(plain.keyPath).substr(9), std::wstring(wow.keyPath));
        EXPECT_TRUE(plain.kitMayLackJre);
    }
}

}  // namespace
}  // namespace tovik
