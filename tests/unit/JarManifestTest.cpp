/*
 * Drives JarManifest::parse through a table of manifests, each with the main section's Main-Class
 * or the reason text that parse must give. It then checks the name lookup that ignores letter
 * case, the emptying of a manifest on a failed parse, values joined across continuation lines as
 * raw bytes, and the helpers trimAttributeValue and splitAttributeItems. Two tests build a jar
 * with ZipBuilder in a TempDir: one finds the manifest entry ignoring case and parses what
 * readEntry returns, the other goes through readJarManifest with a size limit. Several tests seed
 * whyNot or the manifest with leftovers so the checks also show what parse overwrites.
 */
#include "jar/JarManifest.h"

#include <optional>

#include "jar/JarFile.h"
#include "jar/JarFileManifest.h"
#include "TestSupport.h"
#include "ZipBuilder.h"

namespace tovik {
namespace {

// Turns mainAttribute's pointer into an optional, so an absent attribute compares as std::nullopt
// and an empty value as an empty string, which lets the tables tell those two apart.
std::optional<std::string> mainClassOf(const JarManifest& manifest) {
    const std::string* value = manifest.mainAttribute("Main-Class");
    return value ? std::optional<std::string>(*value) : std::nullopt;
}

// Builds a header line whose part before the line end is contentLength bytes: "A: " takes 3 and
// 'v' fills the rest, so line(511, "\n") is 3 + 508 bytes plus the LF. contentLength must be at
// least 3.
std::string line(std::size_t contentLength, const std::string& end) {
    return "A: " + std::string(contentLength - 3, 'v') + end;
}

// What the JDK's java.util.jar.Manifest reads from the same bytes: the main
// section's Main-Class, or the reason the manifest is invalid.
TEST(JarManifest, ReadsTheMainSectionAsTheJdkDoes) {
    const std::optional<std::string> none;
    std::string blockOf15Lines;
    // Each line(511, "\n") is 512 bytes, so 15 of them fill bytes 0 to 7679; a following line(511,
    // "\r\n") then has its content at 7680 to 8190 and its CR at 8191, the last byte of the first
    // 8192-byte block.
    for (int i = 0; i < 15; ++i) blockOf15Lines += line(511, "\n");
    // A row holds a label, the manifest bytes, the Main-Class expected afterwards (none where it
    // must be absent) and the expected whyNot, which is empty where parse must succeed.
    struct Case { const char* what; std::string bytes; std::optional<std::string> mainClass; std::string whyNot; } cases[] = {
        {"CR LF", "Manifest-Version: 1.0\r\nMain-Class: com.example.Main\r\n\r\n", "com.example.Main", ""},
        {"LF", "Manifest-Version: 1.0\nMain-Class: com.example.Main\n", "com.example.Main", ""},
        {"CR", "Manifest-Version: 1.0\rMain-Class: com.example.Main\r", "com.example.Main", ""},
        {"mixed line ends", "A: 1\rMain-Class: a.B\r\nC: 3\n", "a.B", ""},
        {"continuation", "Main-Class: com.exa\r\n mple.\r\n Main\r\nX: y\r\n", "com.example.Main", ""},
        {"continuation keeps a second space", "Main-Class: a\n  b\n", "a b", ""},
        {"continuation of CR lines", "Main-Class: a.\r B\r", "a.B", ""},
        {"name in another case", "main-CLASS: a.B\n", "a.B", ""},
        {"the last of two wins", "Main-Class: first.One\nMAIN-CLASS: second.Two\n", "second.Two", ""},
        {"value kept with its spaces", "Main-Class:  a.B \n", " a.B ", ""},
        {"empty value", "Main-Class: \n", "", ""},
        {"colons in the value", "Main-Class: a: b:c\n", "a: b:c", ""},
        {"missing Main-Class", "Manifest-Version: 1.0\nCreated-By: test\n", none, ""},
        {"no bytes", "", none, ""},
        {"last line without its line end is ignored", "Manifest-Version: 1.0\nMain-Class: a.B", none, ""},
        {"continued last line without its line end", "Main-Class: a.\n B", none, ""},
        {"section ends at the empty line", "Manifest-Version: 1.0\n\nName: a/b/\nMain-Class: not.Main\n", none, ""},
        {"section ends at an empty CR LF line", "X: 1\r\n\r\nName: a\r\nMain-Class: not.Main\r\n", none, ""},
        {"main attributes before later sections", "Main-Class: a.B\n\n\nName: x\nMain-Class: c.D\n\nName: y\n", "a.B", ""},
        {"continued section name", "Main-Class: a.B\n\nName: very/long/\n path/\nSealed: true\n", "a.B", ""},
        {"section name in another case", "Main-Class: a.B\n\nnAME: x\nSealed: true\n", "a.B", ""},
        {"section name without its space", "Main-Class: a.B\n\nName:x\n", none, "invalid manifest format (line 3)"},
        {"section name cut short", "Main-Class: a.B\n\nName:\n", none, "invalid manifest format (line 3)"},
        {"name of 70 characters", std::string(70, 'n') + ": v\nMain-Class: a.B\n", "a.B", ""},
        {"line of 511 bytes", line(511, "\n") + "Main-Class: a.B\n", "a.B", ""},
        {"line of 510 bytes and CR LF", line(510, "\r\n") + "Main-Class: a.B\r\n", "a.B", ""},
        // The line buffer holds 512 bytes: the CR of a 511-byte line fills it and
        // its LF reads as an empty line, which ends the main section.
        {"line of 511 bytes and CR LF", line(511, "\r\n") + "Main-Class: a.B\r\n", none, "invalid manifest format (line 3)"},
        // ...unless that CR is the last byte of one of the 8192-byte blocks in
        // which the bytes are read: the LF is then taken with it.
        {"line of 511 bytes and CR LF at the end of a block", blockOf15Lines + line(511, "\r\n") + "Main-Class: a.B\r\n",
         "a.B", ""},
        {"line of 512 bytes", line(512, "\n") + "Main-Class: a.B\n", none, "line too long (line 1)"},
        {"last line of 512 bytes without its end", "Main-Class: a.B\n" + line(512, ""), none, "line too long (line 2)"},
        {"no colon", "Manifest-Version: 1.0\nMain-Class a.B\n", none, "invalid header field (line 2)"},
        {"no space after the colon", "Main-Class:a.B\n", none, "invalid header field (line 1)"},
        {"colon at the end", "Main-Class:\n", none, "invalid header field (line 1)"},
        {"space only after a later colon", "Main:Class: a.B\n", none, "invalid header field (line 1)"},
        {"continuation first", " Main-Class: a.B\n", none, "misplaced continuation line (line 1)"},
        {"space in the name", "Main Class: a.B\n", none, "invalid header field name: Main Class (line 1)"},
        {"empty name", ": a.B\n", none, "invalid header field name:  (line 1)"},
        {"name of 71 characters", std::string(71, 'n') + ": v\n", none,
         "invalid header field name: " + std::string(71, 'n') + " (line 1)"},
        {"byte-order mark", "\xEF\xBB\xBFManifest-Version: 1.0\nMain-Class: a.B\n", none,
         "invalid header field name: \xEF\xBB\xBFManifest-Version (line 1)"},
        {"later section without Name", "Main-Class: a.B\n\nSealed: true\n", none, "invalid manifest format (line 3)"},
        {"bad line in a later section", "Main-Class: a.B\n\nName: x\nbad line\n", none, "invalid header field (line 4)"},
        {"long line in a later section", "Main-Class: a.B\n\n" + line(600, "\n"), none,
         "manifest line too long (line 3)"},
    };
    for (const Case& c : cases) {
        JarManifest manifest;
        // whyNot starts non-empty so that a successful parse is seen to clear it, not just to
        // leave it alone.
        std::string whyNot = "left over";
        const bool ok = JarManifest::parse(c.bytes, manifest, whyNot);
        // parse must return true exactly in the rows that expect no reason.
        EXPECT_EQ(ok, c.whyNot.empty()) << c.what;
        EXPECT_EQ(whyNot, c.whyNot) << c.what;
        // This is checked on failure too: rows with a reason expect no Main-Class even when a
        // valid one came before the bad line, as in the later section without Name.
        EXPECT_EQ(mainClassOf(manifest), c.mainClass) << c.what;
    }
}

TEST(JarManifest, NamesCompareIgnoringCaseAndKeepTheirFirstSpelling) {
    JarManifest manifest;
    std::string whyNot;
    ASSERT_TRUE(JarManifest::parse(
        "Manifest-Version: 1.0\nadd-opens: java.base/java.lang\nMain-Class: a.B\nADD-OPENS: java.base/java.util\n",
        manifest, whyNot));
    // Order and spelling follow each name's first appearance, so add-opens stays lowercase in
    // second place, while its value is the one from the later ADD-OPENS line.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Manifest-Version", "1.0"}, {"add-opens", "java.base/java.util"}, {"Main-Class", "a.B"}};
    EXPECT_EQ(manifest.mainAttributes(), expected);
    for (const char* name : {"Add-Opens", "add-opens", "ADD-OPENS", "aDd-OpEnS"}) {
        ASSERT_NE(manifest.mainAttribute(name), nullptr) << name;
        EXPECT_EQ(*manifest.mainAttribute(name), "java.base/java.util") << name;
    }
    // One letter short, a trailing space, an empty name and an underscore all find nothing,
    // because only letter case is ignored.
    for (const char* name : {"Add-Open", "Add-Opens ", "", "Add_Opens"}) EXPECT_EQ(manifest.mainAttribute(name), nullptr) << name;
}

TEST(JarManifest, AFailedParseLeavesNoAttributes) {
    JarManifest manifest;
    std::string whyNot;
    ASSERT_TRUE(JarManifest::parse("Main-Class: a.B\n", manifest, whyNot));
    ASSERT_NE(manifest.mainAttribute("Main-Class"), nullptr);
    // Valid main attributes, then an invalid later section.
    EXPECT_FALSE(JarManifest::parse("Main-Class: c.D\n\nName: x\nbad\n", manifest, whyNot));
    // Neither the a.B of the first parse nor the c.D read before the bad line survives, so a
    // failed parse leaves the manifest empty.
    EXPECT_EQ(manifest.mainAttribute("Main-Class"), nullptr);
    EXPECT_TRUE(manifest.mainAttributes().empty());
}

TEST(JarManifest, ValuesAreTheBytesAsWrittenJoinedAcrossLines) {
    JarManifest manifest;
    std::string whyNot;
    // A UTF-8 character split by a continuation, and bytes that are no UTF-8.
    ASSERT_TRUE(JarManifest::parse("Implementation-Title: caf\xC3\n \xA9 \xFF\n", manifest, whyNot));
    ASSERT_NE(manifest.mainAttribute("implementation-title"), nullptr);
    // The continuation's leading space is dropped and the rest appended, so the two split bytes
    // meet again, and the \xFF byte is kept as it is rather than checked or converted. The name
    // looked up in lowercase still finds Implementation-Title.
    EXPECT_EQ(*manifest.mainAttribute("implementation-title"), "caf\xC3\xA9 \xFF");
}

TEST(JarManifest, TheManifestOfAJarIsFoundInAnyLetterCaseAndRead) {
    test::ZipBuilder zip;
    zip.add("meta-inf/manifest.MF",
            "Manifest-Version: 1.0\r\nMain-Class: com.example.App\r\nAdd-Opens: java.base/java.lang java.ba\r\n se/java.util\r\n\r\n",
            test::ZipBuilder::kDeflated, true);
    zip.add("com/example/App.class", "class bytes");
    test::TempDir dir;
    dir.write(L"app.jar", zip.finish());
    std::wstring error;
    auto jar = JarFile::open(dir.file(L"app.jar"), error);
    ASSERT_TRUE(jar);
    std::string name, bytes, whyNot;
    // name receives the entry's stored spelling, meta-inf/manifest.MF, which readEntry is then
    // given along with a 64 KiB limit.
    ASSERT_TRUE(jar->findEntryIgnoringCase(kManifestEntryName, name));
    ASSERT_TRUE(jar->readEntry(name, bytes, error, 64 * 1024));
    JarManifest manifest;
    ASSERT_TRUE(JarManifest::parse(bytes, manifest, whyNot)) << whyNot;
    EXPECT_EQ(mainClassOf(manifest), "com.example.App");
    ASSERT_NE(manifest.mainAttribute("Add-Opens"), nullptr);
    // The continuation joins "java.ba" and "se/java.util" with nothing between them, so the value
    // splits into exactly two items.
    EXPECT_EQ(splitAttributeItems(*manifest.mainAttribute("Add-Opens")),
              (std::vector<std::string>{"java.base/java.lang", "java.base/java.util"}));
}

TEST(JarManifest, TrimRemovesSpacesAndControlCharactersAtTheEnds) {
    // The rows show space, tab, CR, NUL and the bytes 0x01 and 0x1f going from both ends, while
    // inner spaces and the sixth row's two high bytes stay. The last row needs an explicit length
    // because a plain literal would end at its first NUL.
    struct Case { std::string in, out; } cases[] = {
        {" \t a.B \r", "a.B"}, {"a.B", "a.B"}, {"", ""}, {" \t\x01\x1f ", ""}, {"\x01x y\x1f", "x y"},
        {"\xC3\xA9 ", "\xC3\xA9"}, {std::string("\0a\0", 3), "a"},
    };
    for (const Case& c : cases) EXPECT_EQ(trimAttributeValue(c.in), c.out) << c.in;
}

TEST(JarManifest, SplitsSpaceSeparatedItems) {
    using Items = std::vector<std::string>;
    // Runs of spaces and spaces at the ends make no empty items, and an empty or all-space value
    // gives an empty list.
    struct Case { std::string in; Items out; } cases[] = {
        {"java.base/java.lang java.base/java.util", {"java.base/java.lang", "java.base/java.util"}},
        {"  java.base/java.lang   java.base/java.util  ", {"java.base/java.lang", "java.base/java.util"}},
        {"java.base/java.lang", {"java.base/java.lang"}},
        {"", {}},
        {"   ", {}},
        // Only spaces separate; other blanks are trimmed at an item's ends.
        {"a/b\tc/d", {"a/b\tc/d"}},
        {"\ta/b\t c/d\r", {"a/b", "c/d"}},
    };
    for (const Case& c : cases) EXPECT_EQ(splitAttributeItems(c.in), c.out) << c.in;
}

TEST(JarManifest, AJarsManifestIsFoundIgnoringCaseAndReadWithinItsLimit) {
    const std::string manifest = "Manifest-Version: 1.0\r\nMain-Class: a.B\r\n\r\n";
    // limit is the largest manifest size readJarManifest may read, and ok is its expected return.
    struct Case {
        const char* what;
        const char* entry;
        std::string bytes;
        std::size_t limit;
        bool ok;
        std::optional<std::string> mainClass;
    } cases[] = {
        {"the manifest", "META-INF/MANIFEST.MF", manifest, 1000, true, "a.B"},
        {"in another case", "meta-inf/Manifest.mf", manifest, 1000, true, "a.B"},
        {"no manifest", "META-INF/OTHER.MF", manifest, 1000, true, std::nullopt},
        {"exactly the limit", "META-INF/MANIFEST.MF", manifest, manifest.size(), true, "a.B"},
        {"beyond the limit", "META-INF/MANIFEST.MF", manifest, manifest.size() - 1, false, std::nullopt},
        {"invalid", "META-INF/MANIFEST.MF", "Main-Class a.B\n", 1000, false, std::nullopt},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        test::ZipBuilder zip;
        zip.add(c.entry, c.bytes, test::ZipBuilder::kDeflated);
        // Every row writes its own jar over the same app.jar in the one folder.
        dir.write(L"app.jar", zip.finish());
        std::wstring error;
        std::unique_ptr<JarFile> jar = JarFile::open(dir.file(L"app.jar"), error);
        ASSERT_TRUE(jar) << error;
        JarManifest read;
        std::string whyNot;
        ASSERT_TRUE(JarManifest::parse("Left-Over: x\n", read, whyNot));  // nothing of it stays
        // A jar without a manifest entry counts as success with no Main-Class. A manifest one byte
        // over the limit, or one that does not parse, fails.
        EXPECT_EQ(readJarManifest(*jar, c.limit, read), c.ok) << c.what;
        EXPECT_EQ(mainClassOf(read), c.mainClass) << c.what;
        // Left-Over is gone in every row, the one without a manifest entry included, so
        // readJarManifest replaces the whole manifest whatever its outcome.
        EXPECT_EQ(read.mainAttribute("Left-Over"), nullptr) << c.what;
    }
}

}  // namespace
}  // namespace tovik
