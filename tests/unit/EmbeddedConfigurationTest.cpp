// A configuration embedded in the program: the system's lookup of the
// program's own resources (the Windows test program carries one of its own,
// tests/unit/UnitTestResources.rc), and a configuration loaded from bytes
// under the name "<program> (embedded configuration)". The launch of a
// packed program, which reads its embedded configuration instead of the
// .lap file, is tested end to end (tests/e2e/test_pack_wine.py).
#include "config/EmbeddedConfiguration.h"

#include "config/Properties.h"
#include "config/PropertiesFile.h"
#include "jvm/JVMCandidate.h"
#include "PackTestSupport.h"
#include "platform/Process.h"
#include "TestSupport.h"

namespace tovik {
namespace {

TEST(ProgramResource, TheProgramsOwnResourceIsFoundByNameAndTypeOnWindowsOnly) {
    std::string bytes = "left over";
#ifdef _WIN32
    ASSERT_TRUE(platform::programResource(kEmbeddedConfigurationType, L"TOVIK_UNIT_TEST_DATA", bytes));
    EXPECT_EQ(bytes, std::string("tovik.main.class=test.Embedded\r\n\xC3\xA9\0end", 38));
    // The system's lookup takes the name in any letter case.
    ASSERT_TRUE(platform::programResource(kEmbeddedConfigurationType, L"tovik_unit_test_data", bytes));
    EXPECT_EQ(bytes.size(), 38u);
    // Another type of the same name, or another name, is not it.
    EXPECT_FALSE(platform::programResource(16, L"TOVIK_UNIT_TEST_DATA", bytes));
    EXPECT_TRUE(bytes.empty());
#endif
    // The test program carries no configuration: the launcher's own reads the
    // .lap files of the other tests.
    bytes = "left over";
    EXPECT_FALSE(platform::programResource(kEmbeddedConfigurationType, kEmbeddedConfigurationName, bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(platform::programResource(kEmbeddedConfigurationType, L"", bytes));
    EXPECT_FALSE(platform::programResource(kEmbeddedConfigurationType, std::wstring(L"TOVIK\0LAP", 9), bytes));
}

TEST(EmbeddedConfiguration, IsReadAsAFileAndNamedAsTheProgramsOwn) {
    test::RecordingErrorSink sink;
    JVMCandidate jvm;
    Properties properties;
    const std::wstring exe = test::native(L"C:/Apps/Report/Report.exe");
    properties.setFullPathAndNameOfExe(exe);
    PropertiesFile file(properties, [&](Properties&) { return &jvm; });
    file.loadConfiguration(exe + kEmbeddedConfigurationSuffix,
                           "\xFF\xFE" + std::string("t\0o\0v\0i\0k\0.\0m\0a\0i\0n\0.\0c\0l\0a\0s\0s\0=\0A\0", 36));
    EXPECT_EQ(properties.getMainClass(), L"A");
    EXPECT_EQ(properties.getConfigurationFile(), exe + L" (embedded configuration)");
    EXPECT_EQ(properties.getConfigurationFileEncoding(), L"UTF-16LE");
    EXPECT_TRUE(test::contains(properties.toString(),
                               L",m_configurationFile=" + exe + L" (embedded configuration),m_configurationFileEncoding=UTF-16LE"));
    EXPECT_TRUE(sink.texts.empty());
}

TEST(EmbeddedConfiguration, OneLargerThanAFileMayBeIsRefusedUnderTheProgramsName) {
    Properties properties;
    const std::wstring exe = test::native(L"C:/Apps/Report/Report.exe");
    properties.setFullPathAndNameOfExe(exe);
    PropertiesFile file(properties);
    EXPECT_EQ(test::reportedText([&] {
                  file.loadConfiguration(exe + kEmbeddedConfigurationSuffix,
                                         std::string(PropertiesFile::kMaxFileBytes + 1, '#'));
              }),
              L"Error in Java launcher. Configuration file larger than 64 MB (67108864 bytes): " + exe +
                  L" (embedded configuration)");
}

}  // namespace
}  // namespace tovik
