/*
 * Covers the two steps that turn a Properties record into JNI start arguments. completeJvmOptions
 * folds the scanned jars and library folders into the record's option lines, then fillJvmInitArgs
 * writes leading options, those lines and hook options into a JavaVMInitArgs whose texts are held
 * by a JvmOptionStorage. The checks cover the header, an empty list, how class and library path
 * lines are extended or added, and that the texts outlive changes to the record. The last test
 * runs the steps apart to place leading options and hooks.
 */
#include "jni/JvmInitArgs.h"
#include "launch/JvmOptions.h"

#include <string>
#include <vector>

#include "base/TextReaders.h"
#include "config/Properties.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "TestSupport.h"

namespace tovik {
namespace {

using test::native;

// Gives each built option's text, with (null) for a null string so it fails as a mismatch. Since
// it also expects no extraInfo, it only suits arguments built without hooks.
std::vector<std::string> optionTexts(const jni::JavaVMInitArgs& args) {
    std::vector<std::string> texts;
    for (jni::jint i = 0; i < args.nOptions; ++i) {
        EXPECT_EQ(args.options[i].extraInfo, nullptr);
        texts.push_back(args.options[i].optionString ? args.options[i].optionString : "(null)");
    }
    return texts;
}

// A failed conversion fails the test, and what out holds is still returned.
std::string narrow(const std::wstring& text) {
    std::string out;
    EXPECT_TRUE(platform::toNarrow(text, out));
    return out;
}

// The two steps as a launch takes them, without options of the launcher's own.
void buildJvmInitArgs(Properties& properties, jni::JavaVMInitArgs& args, JvmOptionStorage& storage,
                      const std::vector<jni::JavaVMOption>& hooks = {}) {
    // The record is completed before the arguments are filled, as fillJvmInitArgs reads the
    // completed option lines; the empty braces give no leading options.
    completeJvmOptions(properties);
    fillJvmInitArgs({}, properties.getJavaSystemProperties(), args, storage, hooks);
}

// A folder with two jars and a library folder, scanned the way the ".lap" keys do.
struct Scanned {
    test::TempDir dir;
    Properties properties;
    Scanned(bool jars, bool libraries) {
        // Two empty jars go in lib and an empty native folder is made. A scan runs only when
        // asked, so either list may stay empty.
        dir.write(L"lib/a.jar", "");
        dir.write(L"lib/b.jar", "");
        dir.mkdir(L"native");
        if (jars) properties.addJarsToClasspath(dir.file(L"lib"), false);
        if (libraries) properties.addDirectoriesToLibraryPath(dir.file(L"native"), false);
    }
};

TEST(JvmInitArgs, HeaderIsJni12AndUnknownOptionsAreRefused) {
    Properties properties;
    properties.addJavaSystemProperty(L"-Xss4m");
    // Every field starts out wrong, including 99 options with a null list, so each must be
    // overwritten.
    jni::JavaVMInitArgs args{0x7777, 99, nullptr, 1};
    JvmOptionStorage storage;
    buildJvmInitArgs(properties, args, storage);
    // 0x00010002 is JNI 1.2, and ignoreUnrecognized is 0 so the JVM refuses options it does not
    // know.
    EXPECT_EQ(args.version, 0x00010002);
    EXPECT_EQ(args.ignoreUnrecognized, 0);
    EXPECT_EQ(optionTexts(args), std::vector<std::string>{"-Xss4m"});
}

TEST(JvmInitArgs, NoOptionsGiveAnEmptyList) {
    Properties properties;
    jni::JavaVMInitArgs args{};
    JvmOptionStorage storage;
    buildJvmInitArgs(properties, args, storage);
    EXPECT_EQ(args.nOptions, 0);
    // Without jars or library folders, completion adds nothing to the record.
    EXPECT_TRUE(properties.getJavaSystemProperties().empty());
}

TEST(JvmInitArgs, ClassPathAndLibraryPathAreMergedOrAdded) {
    // The rows show three rules. A line counts by its exact-case prefix, so java.class.pathx is
    // extended and JAVA.CLASS.PATH is not. Every matching line is extended. Missing options go
    // after all lines, class path before library path.
    struct Case {
        const char* name;
        std::vector<std::wstring> lines;
        bool jars, libraries;
        // "$J" stands for the found jars, "$L" for the found library folders,
        // each list beginning with its separator; "$j" and "$l" for the same
        // lists without it, as a list that begins an option is written (an
        // empty first entry would be the current folder).
        std::vector<std::wstring> expected;
    } cases[] = {
        {"class path line extended in place", {L"-Djava.class.path=lib/extra.jar", L"-Xss4m"}, true, false,
         {L"-Djava.class.path=lib/extra.jar$J", L"-Xss4m"}},
        {"class path added after the list", {L"-Xss4m", L"-Xmx64m"}, true, false,
         {L"-Xss4m", L"-Xmx64m", L"-Djava.class.path=$j"}},
        {"an empty configured class path takes the jars alone", {L"-Djava.class.path="}, true, false,
         {L"-Djava.class.path=$j"}},
        {"no jars, no class path option", {L"-Xss4m"}, false, false, {L"-Xss4m"}},
        {"capitals are another property", {L"-DJAVA.CLASS.PATH=x"}, true, false,
         {L"-DJAVA.CLASS.PATH=x", L"-Djava.class.path=$j"}},
        {"further letters still count", {L"-Djava.class.pathx=y"}, true, false, {L"-Djava.class.pathx=y$J"}},
        {"every class path line is extended", {L"-Djava.class.path=a", L"-Dx=1", L"-Djava.class.path=b"}, true,
         false, {L"-Djava.class.path=a$J", L"-Dx=1", L"-Djava.class.path=b$J"}},
        {"class path line without jars stays", {L"-Djava.class.path=a"}, false, false, {L"-Djava.class.path=a"}},
        {"library path line extended", {L"-Djava.library.path=sys", L"-Xss4m"}, false, true,
         {L"-Djava.library.path=sys$L", L"-Xss4m"}},
        {"both added, class path first", {L"-Xss4m"}, true, true,
         {L"-Xss4m", L"-Djava.class.path=$j", L"-Djava.library.path=$l"}},
        {"library line kept, class path added", {L"-Djava.library.path=sys"}, true, true,
         {L"-Djava.library.path=sys$L", L"-Djava.class.path=$j"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scanned scanned(c.jars, c.libraries);
        Properties& properties = scanned.properties;
        for (const std::wstring& line : c.lines) properties.addJavaSystemProperty(line);
        const std::wstring jars = properties.getJarsInClasspath();
        const std::wstring libraries = properties.getLibraryPath();
        // Each scan finds something exactly when its row asks for one.
        EXPECT_EQ(jars.empty(), !c.jars);
        EXPECT_EQ(libraries.empty(), !c.libraries);

        jni::JavaVMInitArgs args{};
        JvmOptionStorage storage;
        buildJvmInitArgs(properties, args, storage);

        std::vector<std::wstring> expected;
        for (std::wstring text : c.expected) {
            for (std::size_t at; (at = text.find(L"$J")) != std::wstring::npos;) text.replace(at, 2, jars);
            for (std::size_t at; (at = text.find(L"$L")) != std::wstring::npos;) text.replace(at, 2, libraries);
            // jars.substr(1) drops the leading separator, giving the form written when the list
            // begins an option.
            for (std::size_t at; (at = text.find(L"$j")) != std::wstring::npos;) text.replace(at, 2, jars.substr(1));
            for (std::size_t at; (at = text.find(L"$l")) != std::wstring::npos;)
                text.replace(at, 2, libraries.substr(1));
            expected.push_back(text);
        }
        // The record's lines are rewritten, and the texts handed to the JVM are those lines
        // converted to narrow strings.
        EXPECT_EQ(properties.getJavaSystemProperties(), expected);
        std::vector<std::string> expectedNarrow;
        for (const std::wstring& text : expected) expectedNarrow.push_back(narrow(text));
        EXPECT_EQ(optionTexts(args), expectedNarrow);
    }
}

TEST(JvmInitArgs, FoundJarsBeginWithTheListSeparator) {
    Scanned scanned(true, false);
    scanned.properties.addJavaSystemProperty(L"-Djava.class.path=extra.jar");
    jni::JavaVMInitArgs args{};
    JvmOptionStorage storage;
    buildJvmInitArgs(scanned.properties, args, storage);
    const std::string option = args.options[0].optionString;
    // The separator follows extra.jar directly, so the found list is appended with its own leading
    // separator and no second one is added.
    const std::string prefix = "-Djava.class.path=extra.jar" + std::string(1, static_cast<char>(platform::kPathListSeparator));
    EXPECT_EQ(option.substr(0, prefix.size()), prefix);
    EXPECT_NE(option.find("a.jar"), std::string::npos);
    EXPECT_NE(option.find("b.jar"), std::string::npos);
}

TEST(JvmInitArgs, OptionTextsLiveAsLongAsTheirStorage) {
    Properties properties;
    properties.addJavaSystemProperty(L"-Dfirst=1");
    jni::JavaVMInitArgs first{};
    JvmOptionStorage firstStorage;
    buildJvmInitArgs(properties, first, firstStorage);
    Properties other;
    other.addJavaSystemProperty(L"-Dsecond=2");
    jni::JavaVMInitArgs second{};
    JvmOptionStorage secondStorage;
    buildJvmInitArgs(other, second, secondStorage);
    properties.getJavaSystemProperties().clear();  // the record's texts are not the ones the JVM reads
    // Each argument set points into its own storage, so neither building a second set nor clearing
    // the record changes its texts.
    EXPECT_STREQ(first.options[0].optionString, "-Dfirst=1");
    EXPECT_STREQ(second.options[0].optionString, "-Dsecond=2");
}

}  // namespace
}  // namespace tovik

namespace tovik {
namespace {

// The launcher's own options (the startup cache's) go before the configured
// ones, in the order given; the hooks follow all of them.
TEST(JvmInitArgsSteps, LeadingOptionsComeFirstAndHooksLast) {
    Scanned scanned(true, false);
    scanned.properties.addJavaSystemProperty(L"-Xlog:cds");
    // Completion runs alone here, adding the class path line after -Xlog:cds, so the record holds
    // two lines.
    completeJvmOptions(scanned.properties);
    const std::vector<std::wstring>& options = scanned.properties.getJavaSystemProperties();
    ASSERT_EQ(options.size(), 2u);
    const std::vector<std::wstring> before = options;  // what the record held before the arguments were built
    int hookTarget = 0;
    // A hook is an option whose extraInfo points at hookTarget; the cast is needed because the
    // option string is a non-const char pointer.
    const std::vector<jni::JavaVMOption> hooks = {{const_cast<char*>("exit"), &hookTarget}};
    jni::JavaVMInitArgs args{};
    JvmOptionStorage storage;
    fillJvmInitArgs({L"-Xlog:cds*=off", L"-XX:SharedArchiveFile=a.jsa"}, options, args, storage, hooks);
    // Two leading options, the two record lines and one hook make 5.
    ASSERT_EQ(args.nOptions, 5);
    EXPECT_STREQ(args.options[0].optionString, "-Xlog:cds*=off");
    EXPECT_STREQ(args.options[1].optionString, "-XX:SharedArchiveFile=a.jsa");
    EXPECT_STREQ(args.options[2].optionString, "-Xlog:cds");
    EXPECT_TRUE(startsWith(options[1], L"-Djava.class.path=")) << options[1];
    // The class path line's text is compared as converted, since the jars' full paths depend on
    // the folder.
    EXPECT_EQ(args.options[3].optionString, narrow(options[1]));
    EXPECT_STREQ(args.options[4].optionString, "exit");
    EXPECT_EQ(args.options[4].extraInfo, &hookTarget);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(args.options[i].extraInfo, nullptr);
    // Nothing of the leading options reaches the record.
    EXPECT_EQ(scanned.properties.getJavaSystemProperties(), before);
    EXPECT_EQ(options.size(), 2u);
}

}  // namespace
}  // namespace tovik
