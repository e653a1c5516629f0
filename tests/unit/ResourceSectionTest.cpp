// tovik-pack's resource section: the layout its writer makes (the order the
// system's lookup searches by, every offset inside the section, data at
// 8-byte boundaries), read back whole by its reader, and a refusal for each
// way a section from anyone's build can point outside itself or loop.
#include <algorithm>
#include <functional>
#include <tuple>

#include "PackTestSupport.h"
#include "PeFixture.h"
#include "pack/PeImage.h"
#include "pack/ResourceReader.h"
#include "pack/ResourceWriter.h"

namespace tovik {
namespace {

using pack::ResourceData;
using pack::ResourceId;
using pack::ResourceReader;
using pack::ResourceTree;
using test::PeFixture;
using test::u16At;
using test::u32At;

// Builds nine resources that exercise each ordering rule the writer must apply: icon 2 is inserted
// before icon 1, the raw-data names' case-insensitive order ("alpha", "TOVIK_LAP", "Zeta") differs
// from their code-unit order, one named type has two languages, and one resource has no bytes.
ResourceTree sampleTree() {
    ResourceTree tree;
    tree.set(pack::kTypeIcon, 2, 0x409, {std::string(37, 'b'), 0});
    tree.set(pack::kTypeIcon, 1, 0x409, {std::string(100, 'a'), 0});
    tree.set(pack::kTypeIconGroup, 101, 0x409, {"group", 0});
    tree.set(pack::kTypeManifest, 1, 0x409, {"<assembly/>", 0});
    // The only resource with a nonzero code page, so a round trip that lost the code page would
    // fail sameTree.
    tree.set(pack::kTypeRawData, ResourceId::named(L"TOVIK_LAP"), 0, {"tovik.main.class=A\n", 1252});
    // A resource of zero bytes, so the round trip covers an empty one too.
    tree.set(pack::kTypeRawData, ResourceId::named(L"Zeta"), 0, {"", 0});
    tree.set(pack::kTypeRawData, ResourceId::named(L"alpha"), 0, {"x", 0});
    // A named type, which must sort ahead of the numbered ones, with two languages under one name
    // so the language level's order is checked as well.
    tree.set(ResourceId::named(L"CUSTOM"), 7, 0x407, {"de", 0});
    tree.set(ResourceId::named(L"CUSTOM"), 7, 0x409, {"en", 0});
    return tree;
}

// Compares two trees level by level, advancing b's iterators in step with the loops over a, so it
// demands the same order as well as the same content. Each level's sizes are compared before
// descending, which keeps b's iterators from running past their end. At the data level only the
// bytes and the code page are compared.
bool sameTree(const ResourceTree& a, const ResourceTree& b) {
    if (a.types().size() != b.types().size()) return false;
    auto t = b.types().begin();
    for (const auto& [type, names] : a.types()) {
        if (!(type == t->first) || names.size() != t->second.size()) return false;
        auto n = t->second.begin();
        for (const auto& [name, languages] : names) {
            if (!(name == n->first) || languages.size() != n->second.size()) return false;
            auto l = n->second.begin();
            for (const auto& [language, data] : languages) {
                if (!(language == l->first) || data.bytes != l->second.bytes || data.codePage != l->second.codePage)
                    return false;
                ++l;
            }
            ++n;
        }
        ++t;
    }
    return true;
}

// Reads a length-prefixed UTF-16 string from the section: a 16-bit count of code units at offset,
// then the units from offset + 2. For "CUSTOM" the count is 6 and the units lie at offset + 2
// through offset + 12.
std::u16string nameAt(const std::string& section, std::uint32_t offset) {
    std::u16string name;
    for (std::size_t i = 0; i < u16At(section, offset); ++i)
        name += static_cast<char16_t>(u16At(section, offset + 2 + 2 * i));
    return name;
}

// The ordering puts every named id before every numbered one; names compare case-insensitively
// first with the code unit as tie-break, and numbers ascend.
TEST(ResourceId, NamesComeFirstInTheLookupsOrderThenNumbers) {
    std::vector<ResourceId> ids = {ResourceId(7), ResourceId::named(L"b"), ResourceId(2), ResourceId::named(L"A"),
                                   ResourceId::named(L"AB"), ResourceId::named(L"B")};
    std::sort(ids.begin(), ids.end());
    // Letter case aside first ("A" < "AB" < "b" = "B"), then by code unit ("B" < "b").
    const std::vector<ResourceId> expected = {ResourceId::named(L"A"), ResourceId::named(L"AB"), ResourceId::named(L"B"),
                                              ResourceId::named(L"b"), ResourceId(2), ResourceId(7)};
    EXPECT_TRUE(ids == expected);
}

TEST(ResourceWriter, LaysOutDirectoriesInLookupOrderAndDataOnEightByteBoundaries) {
    const ResourceTree tree = sampleTree();
    // The RVA the section is written for; only the data entries depend on it, as the next test
    // shows.
    const std::uint32_t rva = 0x7000;
    const std::string section = pack::ResourceWriter::write(tree, rva);
    // The root: named types first (CUSTOM), then numbered ones ascending.
    ASSERT_GE(section.size(), 16u);
    // A resource directory is a 16-byte header whose last two 16-bit words count the named and
    // numbered entries; its 8-byte entries follow from offset 16, the named ones first.
    EXPECT_EQ(u16At(section, 12), 1);  // named entries
    EXPECT_EQ(u16At(section, 14), 4);  // numbered: 3, 10, 14, 24
    // A set high bit marks an entry's first word as a name; its low 31 bits are the offset of the
    // name's text within the section.
    const std::uint32_t first = u32At(section, 16);
    ASSERT_TRUE(first & 0x80000000u);
    EXPECT_EQ(nameAt(section, first & 0x7FFFFFFF), u"CUSTOM");
    std::vector<std::uint32_t> types;
    // Entries 1 to 4 are the numbered types, whose first word is the plain number, ascending.
    for (int i = 1; i < 5; ++i) types.push_back(u32At(section, 16 + 8 * i));
    EXPECT_EQ(types, (std::vector<std::uint32_t>{3, 10, 14, 24}));
    // The raw-data type's names in the lookup's order: "alpha", "TOVIK_LAP", "Zeta".
    const std::uint32_t rawDirectory = u32At(section, 16 + 8 * 2 + 4) & 0x7FFFFFFF;
    ASSERT_EQ(u16At(section, rawDirectory + 12), 3);
    std::vector<std::u16string> names;
    // Case-insensitive order puts "alpha" first; by code unit it would come last, after
    // "TOVIK_LAP" and "Zeta".
    for (int i = 0; i < 3; ++i) names.push_back(nameAt(section, u32At(section, rawDirectory + 16 + 8 * i) & 0x7FFFFFFF));
    EXPECT_EQ(names, (std::vector<std::u16string>{u"alpha", u"TOVIK_LAP", u"Zeta"}));

    // Every data entry's RVA lies in the section, at an 8-byte boundary, and
    // names bytes equal to the resource's.
    PeFixture fixture;
    fixture.resources = tree;
    // The resource section is pushed with no bytes; after build it holds the tree from
    // fixture.resources, which the final sameTree check compares against.
    fixture.sections.push_back({".rsrc", std::string(), 0, 0x40000040, true});
    const std::string program = fixture.build();
    const pack::PeImage image = pack::PeImage::read(program, L"app.exe");
    const pack::ResourceSectionContents contents = ResourceReader::read(image);
    // ranges[0] is the directory itself; the others are resource data, each given as an RVA and a
    // length.
    ASSERT_EQ(contents.ranges.size(), 9u);  // the directory and eight resources (one is empty)
    for (std::size_t i = 1; i < contents.ranges.size(); ++i) {
        EXPECT_EQ(contents.ranges[i].first % 8, 0u);
        // addresses()[0] is the address of the section pushed above; each range must start there
        // or later and end within the written section's size.
        EXPECT_GE(contents.ranges[i].first, fixture.addresses()[0]);
        EXPECT_LE(contents.ranges[i].first + contents.ranges[i].second, fixture.addresses()[0] + section.size());
    }
    EXPECT_TRUE(sameTree(contents.tree, tree));
}

// The writer orders the tree itself, so reversing the insertion order must not change a single
// byte.
TEST(ResourceWriter, TheSameTreeGivesTheSameBytesWhateverTheOrderOfInsertion) {
    ResourceTree reversed;
    const ResourceTree tree = sampleTree();
    // Flattens the tree, in its own iteration order, into (type, name, language, data) tuples,
    // which are then inserted back to front.
    std::vector<std::tuple<ResourceId, ResourceId, ResourceId, ResourceData>> all;
    for (const auto& [type, names] : tree.types())
        for (const auto& [name, languages] : names)
            for (const auto& [language, data] : languages) all.emplace_back(type, name, language, data);
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        reversed.set(std::get<0>(*it), std::get<1>(*it), std::get<2>(*it), std::get<3>(*it));
    EXPECT_EQ(pack::ResourceWriter::write(reversed, 0x3000), pack::ResourceWriter::write(tree, 0x3000));
    // Only the data entries' RVAs depend on where the section lies.
    const std::string low = pack::ResourceWriter::write(tree, 0x3000);
    const std::string high = pack::ResourceWriter::write(tree, 0x9000);
    ASSERT_EQ(low.size(), high.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < low.size(); ++i) differing += low[i] != high[i];
    EXPECT_GT(differing, 0u);
    EXPECT_LE(differing, 9u * 4);
}

// A program with only a code section is not refused: the reader returns an empty tree and no
// ranges.
TEST(ResourceReader, AProgramWithoutResourcesHasAnEmptyTree) {
    PeFixture fixture;
    fixture.sections.push_back({".text", std::string(16, '\x90'), 0, 0x60000020, false});
    const std::string bytes = fixture.build();
    const pack::ResourceSectionContents contents = ResourceReader::read(pack::PeImage::read(bytes, L"app.exe"));
    EXPECT_TRUE(contents.tree.empty());
    EXPECT_TRUE(contents.ranges.empty());
}

// The resource section of the fixture program is the second section; each case
// spoils one field at its offset inside it.
TEST(ResourceReader, RefusesASectionThatPointsOutsideItselfLoopsOrHoldsTooMuch) {
    using Spoil = std::function<void(std::string& file, std::size_t section, std::uint32_t rva)>;
    PeFixture fixture = PeFixture::program(true);
    ResourceTree tree;
    tree.set(pack::kTypeIcon, 1, 0x409, {std::string(40, 'i'), 0});
    tree.set(pack::kTypeRawData, ResourceId::named(L"NAME"), 0x409, {"n", 0});
    fixture.resources = tree;
    // The layout: root (16 + 2 entries) at 0, the types' directories, the
    // names' directories, then the data entries.
    const std::string section = pack::ResourceWriter::write(tree, fixture.addresses()[1]);
    // The root's two entries (types 3 and 10) at 16 and 24, each a number
    // and its directory.
    const std::uint32_t iconType = u32At(section, 20) & 0x7FFFFFFF;
    // rawType follows the root's second entry (entry at 24, its directory offset at 28); rawName
    // is the first word of that directory's first entry, the offset of "NAME"'s text.
    const std::uint32_t rawType = u32At(section, 28) & 0x7FFFFFFF;
    const std::uint32_t rawName = u32At(section, rawType + 16) & 0x7FFFFFFF;  // "NAME"'s text
    // The icon's path runs root, then type directory, then the directory under name 1; iconName is
    // that last directory, and iconData, its first entry's second word, is read without a mask
    // because a data entry's offset carries no flag.
    const std::uint32_t iconName = u32At(section, iconType + 16 + 4) & 0x7FFFFFFF;
    const std::uint32_t iconData = u32At(section, iconName + 16 + 4);
    // Each reason is a fragment matched with contains, so parts that depend on the layout can be
    // left out; its numbers follow from the spoiled values: 0x7FFF entries of 8 bytes give 262136
    // bytes, 0xFFFF code units of 2 bytes give 131070, and 0x10003 is 65539.
    const struct {
        const char* name;
        Spoil spoil;
        std::wstring reason;
    } cases[] = {
        {"a type entry pointing at the root", [&](std::string& f, std::size_t s, std::uint32_t) { pack::putU32(f, s + 20, 0x80000000u); },
         L"a resource directory at 0x0 is reached twice"},
        {"a language entry pointing at its own directory",
         [&](std::string& f, std::size_t s, std::uint32_t) { pack::putU32(f, s + iconName + 16 + 4, iconName); },
         L"a resource data entry at "},
        {"a directory beyond the section",
         [&](std::string& f, std::size_t s, std::uint32_t) { pack::putU32(f, s + 20, 0x80000000u | 0xFFFFF0); },
         L"the resource directory at 0xFFFFF0 (16 bytes at offset 16777200) lies beyond the end of the resource section"},
        {"more entries than the section holds",
         [&](std::string& f, std::size_t s, std::uint32_t) { pack::putU16(f, s + iconType + 14, 0x7FFF); },
         L"'s entries (262136 bytes at offset"},
        {"a resource where a directory belongs",
         [&](std::string& f, std::size_t s, std::uint32_t) { pack::putU32(f, s + 20, iconName); },
         L"has a resource where a directory belongs"},
        {"a directory where a resource belongs",
         [&](std::string& f, std::size_t s, std::uint32_t) { pack::putU32(f, s + iconName + 16 + 4, 0x80000000u | iconType); },
         L"has a directory where a resource belongs"},
        {"data outside every section",
         [&](std::string& f, std::size_t s, std::uint32_t) { pack::putU32(f, s + iconData, 0x00F00000); },
         L"the data of a resource at RVA 0xF00000 lies in no section"},
        {"data longer than its section",
         [&](std::string& f, std::size_t s, std::uint32_t) { pack::putU32(f, s + iconData + 4, 0x800); },
         L"the data of a resource (2048 bytes at RVA"},
        {"data larger than the file",
         [&](std::string& f, std::size_t s, std::uint32_t) { pack::putU32(f, s + iconData + 4, 0x00100000); },
         L"its resources hold more bytes than the file"},
        {"a name beyond the section",
         [&](std::string& f, std::size_t s, std::uint32_t) { pack::putU32(f, s + 16, 0x80000000u | 0x7FFFFFF0); },
         L"the text of a resource type (2 bytes at offset 2147483632) lies beyond the end of the resource section"},
        {"a name longer than the section",
         [&](std::string& f, std::size_t s, std::uint32_t) { pack::putU16(f, s + rawName, 0xFFFF); },
         L"the text of a resource name (131070 bytes at offset"},
        {"a number beyond 16 bits", [&](std::string& f, std::size_t s, std::uint32_t) { pack::putU32(f, s + 24, 0x10003); },
         L"a resource type number 65539 is beyond 65535"},
        {"the same type twice", [&](std::string& f, std::size_t s, std::uint32_t) { pack::putU32(f, s + 24, 3); },
         L"a resource type appears twice in the resource directory at 0x0"},
        {"a directory outside the sections", [&](std::string& f, std::size_t, std::uint32_t) {
             // The only spoil outside the section: it rewrites the header's data directory 2,
             // which holds the resource directory's RVA, to an address no section covers.
             pack::putU32(f, fixture.directoryOffset(2), 0x00F00000);
         },
         L"its resource directory at RVA 0xF00000 lies in no section"},
    };
    // Each case spoils a fresh build, so spoils never add up; the unspoiled image tells where the
    // second section starts in the file.
    for (const auto& c : cases) {
        std::string bytes = fixture.build();
        const pack::PeImage good = pack::PeImage::read(bytes, L"app.exe");
        const std::size_t sectionStart = good.sections()[1].rawOffset;
        c.spoil(bytes, sectionStart, good.sections()[1].virtualAddress);
        const std::wstring message =
            test::refusalOf([&] { ResourceReader::read(pack::PeImage::read(bytes, L"app.exe")); });
        // Every refusal must carry the common prefix naming the file as well as the case's own
        // reason.
        EXPECT_TRUE(test::contains(message, L"app.exe is not a Windows program: ") && test::contains(message, c.reason))
            << c.name << ": " << std::string(message.begin(), message.end());
    }
}

TEST(ResourceReader, RefusesMoreEntriesThanARealProgramHas) {
    // 16 directories of 4,096 entries each are within the section, but more
    // than the reader takes in all.
    PeFixture fixture = PeFixture::program(false);
    ResourceTree tree;
    // 17 types of 4,000 names make 68,000 name entries, beyond the 65,536 (16 × 4,096) the reader
    // takes in all.
    for (std::uint16_t type = 1; type <= 17; ++type)
        for (std::uint16_t name = 1; name <= 4000; ++name) tree.set(type, name, 0, {std::string(), 0});
    fixture.resources = tree;
    const std::string bytes = fixture.build();
    const std::wstring message = test::refusalOf([&] { ResourceReader::read(pack::PeImage::read(bytes, L"app.exe")); });
    EXPECT_EQ(message, L"app.exe is not a Windows program: its resource directories hold more than 65536 entries");
}

}  // namespace
}  // namespace tovik
