// A launcher installed in a folder deeper than 260 characters still finds and
// reads its ".lap" file.
#include "config/Properties.h"
#include "config/PropertiesFile.h"
#include "jvm/JVMCandidate.h"
#include "platform/Files.h"
#include "TestSupport.h"

namespace tovik {
namespace {

TEST(DeepPath, TheLapFileOfADeepFolderIsRead) {
    test::RecordingErrorSink sink;
    test::TempDir dir;
    std::wstring deep;
    for (int i = 0; i < 8; ++i) deep += L"folder-" + std::to_wstring(i) + L"-of-a-deeply-nested-installation/";
    dir.write(deep + L"demo.lap", "tovik.main.class=deep.Main\n-Ddeep=${SELF_HOME}\n");
    Properties properties;
    properties.setFullPathAndNameOfExe(dir.file(deep + L"demo.exe"));
    ASSERT_GT(properties.getFullPathAndNameOfExe().size(), 300u);

    std::string bytes;
    ASSERT_TRUE(platform::readFileBytes(dir.file(deep + L"demo.lap"), bytes));
    EXPECT_EQ(bytes, "tovik.main.class=deep.Main\n-Ddeep=${SELF_HOME}\n");

    JVMCandidate jvm;
    PropertiesFile(properties, [&](Properties&) { return &jvm; }).loadConfigurationFile();
    EXPECT_EQ(properties.getMainClass(), L"deep.Main");
    const std::wstring home = dir.file(deep.substr(0, deep.size() - 1));
    EXPECT_EQ(properties.getJavaSystemProperties(), std::vector<std::wstring>{L"-Ddeep=" + home});
    EXPECT_TRUE(sink.texts.empty());
}

TEST(DeepPath, AMissingFileInADeepFolderIsNamedWhole) {
    test::TempDir dir;
    std::wstring deep;
    for (int i = 0; i < 8; ++i) deep += L"folder-" + std::to_wstring(i) + L"-of-a-deeply-nested-installation/";
    dir.mkdir(deep);
    Properties properties;
    properties.setFullPathAndNameOfExe(dir.file(deep + L"demo.exe"));
    EXPECT_EQ(test::reportedText([&] { PropertiesFile(properties).loadConfigurationFile(); }),
              L"Error in Java launcher. Could not open file " + dir.file(deep + L"demo.lap"));
}

}  // namespace
}  // namespace tovik
