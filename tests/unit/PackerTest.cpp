// tovik-pack's steps on the resources: the version resource and its
// defaults, the launcher's name kept in Comments, the manifest of a program
// without one, the embedded configuration read as the launcher reads it;
// and the output written safely.
#include "pack/Packer.h"

#include "config/EmbeddedConfiguration.h"
#include "pack/ManifestText.h"
#include "pack/ReplacementFile.h"
#include "pack/VersionResource.h"
#include "PackTestSupport.h"
#include "platform/Files.h"
#include "TestSupport.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace tovik {
namespace {

using pack::PackOptions;
using pack::Packer;
using pack::ResourceTree;
using pack::VersionResource;
using pack::VersionStrings;

// Only the input is fixed, because the defaults of the version strings come from the output's file
// name.
PackOptions optionsFor(const std::wstring& output) {
    PackOptions options;
    options.input = L"in.exe";
    options.output = output;
    return options;
}

// Gives the strings of the first version resource, or none when the tree has no version resource.
VersionStrings stringsOf(const ResourceTree& tree) {
    const pack::ResourceData* version = tree.first(pack::kTypeVersion);
    return version ? VersionResource::readStrings(version->bytes) : VersionStrings();
}

TEST(Packer, TheVersionResourceDescribesTheApplicationWithItsDefaults) {
    ResourceTree tree;
    tree.set(pack::kTypeVersion, 1, 0x409,
             {VersionResource::build({}, {}, {{L"ProductName", L"Tovik"}, {L"ProductVersion", L"1.4.2"}}), 0});
    // native() puts the path in this platform's form, so the file name is split off correctly on
    // either system.
    PackOptions options = optionsFor(test::native(L"C:/dist/Report Viewer.EXE"));
    options.company = L"ACME";
    Packer::setVersion(tree, options);
    const VersionStrings expected = {{L"Comments", L"Tovik Java launcher 1.4.2"}, {L"CompanyName", L"ACME"},
                                     {L"FileDescription", L"Report Viewer"},       {L"FileVersion", L"0.0.0.0"},
                                     {L"InternalName", L"Report Viewer"},          {L"OriginalFilename", L"Report Viewer.EXE"},
                                     {L"ProductName", L"Report Viewer"},           {L"ProductVersion", L"0.0.0.0"}};
    EXPECT_EQ(stringsOf(tree), expected);
    // The existing resource is replaced, not joined by a second one.
    EXPECT_EQ(tree.types().at(pack::kTypeVersion).size(), 1u);
}

TEST(Packer, EveryVersionOptionGoesWhereItBelongs) {
    ResourceTree tree;
    // Neither existing resource holds valid version data, so the comment falls back to this tool's
    // version. Both are replaced by one resource with id 1.
    tree.set(pack::kTypeVersion, 1, 0x407, {"not a version resource", 0});
    tree.set(pack::kTypeVersion, 2, 0x409, {"another one", 0});
    PackOptions options = optionsFor(L"out");
    options.version = L"3.1.4";
    options.productVersion = L"3.1 (Pi)";
    options.productName = L"Pi";
    options.fileDescription = L"Pi calculator";
    options.copyright = L"\u00a9 2024";
    options.originalFilename = L"pi.exe";
    options.internalName = L"picalc";
    Packer::setVersion(tree, options);
    const VersionStrings expected = {
        {L"Comments", std::wstring(Packer::kCommentPrefix) + L"" TOVIK_PROJECT_VERSION}, {L"FileDescription", L"Pi calculator"},
        {L"FileVersion", L"3.1.4.0"},       {L"InternalName", L"picalc"},   {L"LegalCopyright", L"\u00a9 2024"},
        {L"OriginalFilename", L"pi.exe"},   {L"ProductName", L"Pi"},        {L"ProductVersion", L"3.1 (Pi)"}};
    EXPECT_EQ(stringsOf(tree), expected);
    // One version resource, numbered 1, in the language of the first one.
    const auto& versions = tree.types().at(pack::kTypeVersion);
    ASSERT_EQ(versions.size(), 1u);
    ASSERT_EQ(versions.begin()->first, pack::ResourceId(1));
    EXPECT_EQ(versions.begin()->second.begin()->first, pack::ResourceId(0x407));
}

// The second pass reads the resource the first pass wrote, whose ProductName is no longer Tovik,
// yet the comment keeps the launcher's name and version.
TEST(Packer, TheCommentKeepsTheLaunchersNameThroughRepeatedPacking) {
    ResourceTree tree;
    tree.set(pack::kTypeVersion, 1, 0x409,
             {VersionResource::build({}, {}, {{L"ProductName", L"Tovik"}, {L"ProductVersion", L"2.0.1"}}), 0});
    PackOptions first = optionsFor(L"a.exe");
    first.productName = L"First";
    Packer::setVersion(tree, first);
    PackOptions second = optionsFor(L"b.exe");
    second.productName = L"Second";
    Packer::setVersion(tree, second);
    EXPECT_EQ(VersionResource::find(stringsOf(tree), L"Comments"), L"Tovik Java launcher 2.0.1");
    EXPECT_EQ(VersionResource::find(stringsOf(tree), L"ProductName"), L"Second");
    // A program without a version resource of the launcher's: this tool's version.
    EXPECT_EQ(Packer::launcherComment(ResourceTree()), std::wstring(Packer::kCommentPrefix) + L"" TOVIK_PROJECT_VERSION);
}

TEST(Packer, AProgramWithoutAManifestGetsOneWithTheOptions) {
    ResourceTree tree;
    PackOptions options = optionsFor(L"out.exe");
    options.executionLevel = L"requireAdministrator";
    options.utf8 = true;
    // The tree is empty, so the manifest is created rather than edited, with id 1.
    Packer::editManifest(tree, options, L"in.exe");
    const pack::ResourceData* manifest = tree.first(pack::kTypeManifest);
    ASSERT_NE(manifest, nullptr);
    ASSERT_NE(tree.find(pack::kTypeManifest, 1), nullptr);
    // The manifest's bytes are widened one by one, which is enough for the ASCII text searched.
    EXPECT_TRUE(test::contains(std::wstring(manifest->bytes.begin(), manifest->bytes.end()),
                               L"<requestedExecutionLevel level=\"requireAdministrator\" uiAccess=\"false\"/>"));
    EXPECT_TRUE(test::contains(std::wstring(manifest->bytes.begin(), manifest->bytes.end()), L">UTF-8</activeCodePage>"));
}

TEST(Packer, ADamagedManifestIsRefusedWithTheProgramsNameAndLeftAsItIs) {
    // The root closes itself and something follows: Windows would not start such a program.
    const std::string damaged = "<?xml version=\"1.0\"?>\n<assembly/ x>\n<trustInfo/>\n";
    ResourceTree tree;
    tree.set(pack::kTypeManifest, 1, 0x409, {damaged, 0});
    PackOptions options = optionsFor(L"out.exe");
    options.utf8 = true;
    // The third argument's name is the one that appears in the message.
    EXPECT_EQ(test::refusalOf([&] { Packer::editManifest(tree, options, L"in.exe"); }),
              L"the manifest of in.exe: it is not well-formed XML (line 2: the tag <assembly> holds something that "
              L"is no attribute)");
    // After the refusal the damaged manifest keeps its id and its bytes unchanged.
    ASSERT_NE(tree.find(pack::kTypeManifest, 1), nullptr);
    EXPECT_EQ(tree.first(pack::kTypeManifest)->bytes, damaged);
}

TEST(Packer, TheConfigurationIsEmbeddedAsItsFilesBytesAfterTheLaunchersReaderTookIt) {
    test::TempDir dir;
    const std::string bytes = "\xFF\xFEt\0=\0\xE9\0";  // UTF-16LE with its mark, as the launcher reads it
    dir.write(L"app.lap", bytes);
    ResourceTree tree;
    // A previous configuration under the same name must be replaced.
    tree.set(kEmbeddedConfigurationType, pack::ResourceId::named(kEmbeddedConfigurationName), 0x409, {"old", 0});
    Packer::embedConfiguration(tree, dir.file(L"app.lap"));
    // The literal name checks that the constant used above is exactly TOVIK_LAP.
    const auto* languages = tree.find(kEmbeddedConfigurationType, pack::ResourceId::named(L"TOVIK_LAP"));
    ASSERT_NE(languages, nullptr);
    ASSERT_EQ(languages->size(), 1u);
    // One entry remains, with language id 0 rather than the old entry's language, and it holds the
    // file's bytes unconverted.
    EXPECT_EQ(languages->begin()->first, pack::ResourceId(0));
    EXPECT_EQ(languages->begin()->second.bytes, bytes);
    // What the reader refuses, with its own message.
    EXPECT_EQ(test::refusalOf([&] { Packer::embedConfiguration(tree, dir.file(L"missing.lap")); }),
              L"Could not open file " + dir.file(L"missing.lap"));
    // A folder in the file's place gets the same message as a missing file.
    dir.mkdir(L"folder.lap");
    EXPECT_EQ(test::refusalOf([&] { Packer::embedConfiguration(tree, dir.file(L"folder.lap")); }),
              L"Could not open file " + dir.file(L"folder.lap"));
}

// The whole range 0 to 4294967295 is accepted. One more (4294967296), a sign, an exponent or a
// leading space is refused, while an empty value gives no time stamp.
TEST(Packer, SourceDateEpochIsTheTimeStampWhenItIsANumberOfSeconds) {
    {
        test::ScopedEnvironment epoch(L"SOURCE_DATE_EPOCH", L"1700000000");
        EXPECT_EQ(Packer::sourceDateEpoch(), std::optional<std::uint32_t>(1700000000u));
    }
    {
        test::ScopedEnvironment epoch(L"SOURCE_DATE_EPOCH", L"");
        EXPECT_EQ(Packer::sourceDateEpoch(), std::nullopt);
    }
    for (const wchar_t* bad : {L"-1", L"1e9", L"4294967296", L"99999999999999999999999", L" 5"}) {
        test::ScopedEnvironment epoch(L"SOURCE_DATE_EPOCH", bad);
        EXPECT_EQ(test::refusalOf([] { Packer::sourceDateEpoch(); }),
                  std::wstring(L"SOURCE_DATE_EPOCH=") + bad + L" is not a number of seconds from 0 to 4294967295");
    }
}

TEST(ReplacementFile, TheTargetChangesOnlyWhenTheNewFileIsComplete) {
    test::TempDir dir;
    const std::wstring target = dir.file(L"out.exe");
    dir.write(L"out.exe", "old");
    {
        // The new bytes go to a temporary file beside the target. The target keeps its old
        // contents until commit().
        pack::ReplacementFile file(target, dir.file(L"in.exe"));
        file.write("new bytes");
        std::string read;
        ASSERT_TRUE(platform::readFileBytes(target, read));
        EXPECT_EQ(read, "old");
        ASSERT_TRUE(platform::readFileBytes(file.temporaryPath(), read));
        EXPECT_EQ(read, "new bytes");
        // rfind with position 0 is a prefix test: the temporary path begins with the full target
        // path.
        EXPECT_EQ(file.temporaryPath().rfind(target, 0), 0u);  // beside it, in the same folder
        file.commit();
    }
    std::string read;
    ASSERT_TRUE(platform::readFileBytes(target, read));
    EXPECT_EQ(read, "new bytes");
    // After commit the folder holds only out.exe, so the temporary file was renamed and not
    // copied, and in.exe was never created.
    platform::DirectorySearch search(dir.path() + platform::kDirSeparator);
    std::vector<std::wstring> names;
    platform::DirectoryEntry entry;
    while (search.next(entry)) names.push_back(entry.name);
    EXPECT_EQ(names, std::vector<std::wstring>{L"out.exe"});
}

TEST(ReplacementFile, AnUncommittedFileLeavesNothingAndTheTargetAsItWas) {
    test::TempDir dir;
    dir.write(L"out.exe", "old");
    std::wstring temporary;
    {
        // Leaving the block without commit() removes the temporary file and leaves the target
        // untouched.
        pack::ReplacementFile file(dir.file(L"out.exe"), dir.file(L"in.exe"));
        file.write("half");
        temporary = file.temporaryPath();
    }
    std::string read;
    EXPECT_FALSE(platform::readFileBytes(temporary, read));
    ASSERT_TRUE(platform::readFileBytes(dir.file(L"out.exe"), read));
    EXPECT_EQ(read, "old");
    // The refusal comes from the constructor, since the temporary file is created there.
    EXPECT_EQ(test::refusalOf([&] { pack::ReplacementFile(dir.file(L"no folder/out.exe"), dir.file(L"in.exe")); }),
              L"cannot create a temporary file beside " + dir.file(L"no folder/out.exe") +
                  L" (is its folder there and writable?)");
}

#ifndef _WIN32
// A program stays executable: the new file takes the target's mode, or the
// source's when there is no target yet.
TEST(ReplacementFile, TheNewFileKeepsTheTargetsOrTheSourcesMode) {
    test::TempDir dir;
    // The temporary folder's names are ASCII.
    const auto narrow = [](const std::wstring& text) { return std::string(text.begin(), text.end()); };
    dir.write(L"in.exe", "in");
    // new.exe does not exist yet, so it takes the source's mode of 0751. Masking with 07777 drops
    // the file-type bits.
    chmod(narrow(dir.file(L"in.exe")).c_str(), 0751);
    const auto modeOf = [&](const std::wstring& name) {
        struct stat info {};
        stat(narrow(dir.file(name)).c_str(), &info);
        return info.st_mode & 07777;
    };
    {
        pack::ReplacementFile file(dir.file(L"new.exe"), dir.file(L"in.exe"));
        file.write("bytes");
        file.commit();
    }
    EXPECT_EQ(modeOf(L"new.exe"), 0751u);
    dir.write(L"kept.exe", "old");
    // An existing target's 0700 is kept even though the source is 0751.
    chmod(narrow(dir.file(L"kept.exe")).c_str(), 0700);
    {
        pack::ReplacementFile file(dir.file(L"kept.exe"), dir.file(L"in.exe"));
        file.write("bytes");
        file.commit();
    }
    EXPECT_EQ(modeOf(L"kept.exe"), 0700u);
}
#endif

TEST(ReplacementFile, AFolderInTheTargetsPlaceIsNotReplaced) {
    test::TempDir dir;
    dir.mkdir(L"out.exe");
    std::wstring temporary;
    // Construction and writing succeed; commit() refuses because a folder stands at the target.
    // Unwinding then destroys the file, which removes its temporary.
    EXPECT_EQ(test::refusalOf([&] {
                  pack::ReplacementFile file(dir.file(L"out.exe"), dir.file(L"in.exe"));
                  temporary = file.temporaryPath();
                  file.write("bytes");
                  file.commit();
              }),
              L"cannot replace " + dir.file(L"out.exe") + L" with the new program (is it in use, or a folder?)");
    std::string read;
    EXPECT_FALSE(platform::readFileBytes(temporary, read));
}

}  // namespace
}  // namespace tovik
