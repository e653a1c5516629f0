// tovik-pack's built-in jar: the jar placed after the program's image,
// unchanged, with the record of where it lies; kept, replaced and left out
// when the program is packed again; and every jar that cannot be built in
// refused with one line.
#include "pack/CarriedJar.h"

#include <filesystem>

#include "PackTestSupport.h"
#include "PeFixture.h"
#include "TestSupport.h"
#include "ZipBuilder.h"
#include "config/EmbeddedJar.h"
#include "jar/JarFile.h"
#include "pack/PackOptions.h"
#include "pack/Packer.h"
#include "pack/PeChecksum.h"
#include "pack/ResourceReader.h"

namespace tovik {
namespace {

using pack::PackOptions;
using pack::Packer;
using pack::PeImage;
using test::PeFixture;
namespace field = test::zipfield;

std::string narrowText(const std::wstring& text) { return std::string(text.begin(), text.end()); }

std::string smallJar(const std::string& mainClass = "a.b.App") {
    test::ZipBuilder zip;
    zip.add("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\nMain-Class: " + mainClass + "\r\n\r\n",
            test::ZipBuilder::kDeflated, true);
    zip.add("a/b/App.class", "not really a class");
    return zip.finish("a comment");
}

// A Tovik program and what tovik-pack makes of it, in a folder of its own.
struct Packing {
    test::TempDir dir;
    std::wstring program = dir.file(L"Tovik.exe");

    Packing() {
        PeFixture fixture = PeFixture::program(false);
        fixture.resources.set(pack::kTypeIcon, 1, 0x409, {std::string(64, 'o'), 0});
        dir.write(L"Tovik.exe", fixture.build());
    }
    PackOptions options(const std::wstring& input, const std::wstring& output) const {
        PackOptions options;
        options.input = input;
        options.output = output;
        return options;
    }
    // Packs and writes OUTPUT; its bytes.
    std::string pack(const PackOptions& options) const {
        const pack::RewrittenProgram program = Packer::pack(options, 0x5F000000);
        dir.write(options.output.substr(dir.path().size() + 1), program.bytes);
        return program.bytes;
    }
};

// What a packed program carries: the record read from its resources and the
// bytes it points at; the record's offset must be the image's end.
struct Carried {
    bool present = false;
    EmbeddedJar record;
    std::string jar;
};

Carried carriedBy(const std::string& bytes) {
    const PeImage image = PeImage::read(bytes, L"out.exe");
    const pack::ResourceTree tree = pack::ResourceReader::read(image).tree;
    Carried carried;
    const auto* languages = tree.find(kEmbeddedJarType, pack::ResourceId::named(kEmbeddedJarName));
    if (!languages) return carried;
    EXPECT_EQ(languages->size(), 1u);
    EXPECT_EQ(languages->begin()->first, pack::ResourceId(0));
    carried.present = EmbeddedJar::read(languages->begin()->second.bytes, carried.record);
    EXPECT_TRUE(carried.present);
    EXPECT_EQ(carried.record.offset(), image.imageDataEnd());
    EXPECT_LE(carried.record.offset() + carried.record.length(), bytes.size());
    carried.jar = bytes.substr(carried.record.offset(), carried.record.length());
    // The checksum covers the jar too.
    EXPECT_EQ(test::u32At(bytes, PeFixture::kOptional + 64), pack::peChecksum(bytes, PeFixture::kOptional + 64));
    return carried;
}

TEST(CarriedJar, TheJarFollowsTheImageUnchangedAndTheRecordSaysWhere) {
    Packing packing;
    const std::string jar = smallJar();
    packing.dir.write(L"app.jar", jar);
    PackOptions options = packing.options(packing.program, packing.dir.file(L"MyTool.exe"));
    options.jar = packing.dir.file(L"app.jar");
    const std::string out = packing.pack(options);
    const Carried carried = carriedBy(out);
    ASSERT_TRUE(carried.present);
    EXPECT_EQ(carried.jar, jar);
    EXPECT_EQ(carried.record.offset() + carried.record.length(), out.size());  // nothing after it
    // The program is itself the jar: the launcher's reader finds it from the end.
    std::wstring error;
    std::unique_ptr<JarFile> whole = JarFile::open(options.output, error);
    ASSERT_TRUE(whole) << narrowText(error);
    EXPECT_EQ(whole->zipStart(), carried.record.offset());
    EXPECT_TRUE(whole->hasEntry("a/b/App.class"));
}

TEST(CarriedJar, OnlyTheZipItselfIsTakenOfAJarWithAScriptBeforeIt) {
    Packing packing;
    const std::string jar = smallJar();
    packing.dir.write(L"app.jar", "#!/bin/sh\nexec java -jar \"$0\"\n" + jar + "trailing");
    PackOptions options = packing.options(packing.program, packing.dir.file(L"MyTool.exe"));
    options.jar = packing.dir.file(L"app.jar");
    EXPECT_EQ(carriedBy(packing.pack(options)).jar, jar);
}

TEST(CarriedJar, PackingAgainKeepsReplacesOrLeavesOutTheJar) {
    Packing packing;
    const std::string first = smallJar("a.First");
    const std::string second = smallJar("a.Second");
    packing.dir.write(L"first.jar", first);
    packing.dir.write(L"second.jar", second);
    const std::wstring tool = packing.dir.file(L"MyTool.exe");
    PackOptions options = packing.options(packing.program, tool);
    options.jar = packing.dir.file(L"first.jar");
    packing.pack(options);

    // Kept: the resources grow (a version resource), the jar moves with them.
    options = packing.options(tool, tool);
    options.version = L"2.3.4";
    options.productName = std::wstring(3000, L'P');
    const std::string kept = packing.pack(options);
    Carried carried = carriedBy(kept);
    ASSERT_TRUE(carried.present);
    EXPECT_EQ(carried.jar, first);

    // Kept from a program with bytes after its jar (as a signature puts
    // there): they are left out.
    packing.dir.write(L"MyTool.exe", kept + std::string(5000, 'S'));
    carried = carriedBy(packing.pack(packing.options(tool, tool)));
    EXPECT_EQ(carried.jar, first);

    // Replaced.
    options = packing.options(tool, tool);
    options.jar = packing.dir.file(L"second.jar");
    carried = carriedBy(packing.pack(options));
    EXPECT_EQ(carried.jar, second);

    // Left out: no record, nothing after the image.
    options = packing.options(tool, tool);
    options.noJar = true;
    const std::string without = packing.pack(options);
    EXPECT_FALSE(carriedBy(without).present);
    EXPECT_EQ(without.size(), PeImage::read(without, L"out.exe").imageDataEnd());
    // And nothing to keep the next time.
    EXPECT_FALSE(carriedBy(packing.pack(packing.options(tool, tool))).present);
}

TEST(CarriedJar, AJarThatCannotBeBuiltInIsRefusedWithOneLine) {
    Packing packing;
    test::ZipBuilder zip64;
    zip64.zip64 = true;
    zip64.add("a.txt", "text");
    test::ZipBuilder outside;
    outside.add("a.txt", "text");
    std::string pointsOutside = outside.finish();
    test::setField(pointsOutside, outside.layout().central[0] + field::kCentralLocalOffset, 4, 5000);
    std::string noLocalHeader = smallJar();
    noLocalHeader[0] = 'X';
    std::string damagedDirectory = smallJar();
    test::setField(damagedDirectory, damagedDirectory.size() - 22 - 9 + field::kEndDirectorySize, 4, 7);
    struct Case {
        const wchar_t* name;
        std::string bytes;
        std::wstring reason;
    } cases[] = {
        {L"empty.jar", "", L"the file is empty"},
        {L"text.jar", "this is no zip at all, only text", L"not a zip file"},
        {L"nothing.jar", std::string("PK\x05\x06", 4) + std::string(18, '\0'), L"it has no central directory (no entries)"},
        {L"directory.jar", damagedDirectory, L"the zip directory is damaged"},
        {L"outside.jar", pointsOutside, L"the entry a.txt is damaged (its local header lies outside the file)"},
        {L"nolocal.jar", noLocalHeader, L"the entry META-INF/MANIFEST.MF is damaged (no local header at its offset)"},
        {L"zip64.jar", zip64.finish(), L"it is a ZIP64 archive, which is not supported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrowText(c.name));
        packing.dir.write(c.name, c.bytes);
        PackOptions options = packing.options(packing.program, packing.dir.file(L"MyTool.exe"));
        options.jar = packing.dir.file(c.name);
        const std::wstring refusal = test::refusalOf([&] { Packer::pack(options, std::nullopt); });
        EXPECT_EQ(refusal, L"the jar " + packing.dir.file(c.name) + L" cannot be built in: " + c.reason);
        EXPECT_EQ(refusal.find(L'\n'), std::wstring::npos);
    }
    PackOptions options = packing.options(packing.program, packing.dir.file(L"MyTool.exe"));
    options.jar = packing.dir.file(L"missing.jar");
    EXPECT_EQ(test::refusalOf([&] { Packer::pack(options, std::nullopt); }),
              L"cannot read the jar " + packing.dir.file(L"missing.jar"));
    packing.dir.mkdir(L"folder.jar");
    options.jar = packing.dir.file(L"folder.jar");
    EXPECT_EQ(test::refusalOf([&] { Packer::pack(options, std::nullopt); }),
              L"cannot read the jar " + packing.dir.file(L"folder.jar"));
}

TEST(CarriedJar, AJarOverTwoGigabytesIsRefusedBeforeItIsRead) {
    Packing packing;
    packing.dir.write(L"huge.jar", "PK");
    std::error_code ignored;
    std::filesystem::resize_file(std::filesystem::path(packing.dir.file(L"huge.jar")), 0x80000000ull, ignored);
    if (ignored) GTEST_SKIP() << "no sparse file of 2 GB here";
    PackOptions options = packing.options(packing.program, packing.dir.file(L"MyTool.exe"));
    options.jar = packing.dir.file(L"huge.jar");
    EXPECT_EQ(test::refusalOf([&] { Packer::pack(options, std::nullopt); }),
              L"the jar " + packing.dir.file(L"huge.jar") +
                  L" cannot be built in: it is larger than 2 GB, which is not supported");
}

TEST(CarriedJar, AProgramWhoseJarNoLongerFitsIsRefusedNamingTheWaysOut) {
    Packing packing;
    packing.dir.write(L"app.jar", smallJar());
    const std::wstring tool = packing.dir.file(L"MyTool.exe");
    PackOptions options = packing.options(packing.program, tool);
    options.jar = packing.dir.file(L"app.jar");
    const std::string packed = packing.pack(options);
    const std::wstring remedy = L": give --jar FILE to build in another, or --no-jar to leave it out";
    packing.dir.write(L"MyTool.exe", packed.substr(0, packed.size() - 10));
    EXPECT_EQ(test::refusalOf([&] { Packer::pack(packing.options(tool, tool), std::nullopt); }),
              tool + L" carries a jar that does not fit the file" + remedy);
    std::string spoiled = packed;
    spoiled[carriedBy(packed).record.offset() + 1] = 'X';  // "PK" no more
    packing.dir.write(L"MyTool.exe", spoiled);
    EXPECT_EQ(test::refusalOf([&] { Packer::pack(packing.options(tool, tool), std::nullopt); }),
              L"the jar that " + tool +
                  L" carries cannot be kept (the entry META-INF/MANIFEST.MF is damaged (no local header at its "
                  L"offset))" + remedy);
    // Either way out works.
    options = packing.options(tool, tool);
    options.noJar = true;
    EXPECT_FALSE(carriedBy(packing.pack(options)).present);
}

TEST(PackOptions, JarAndNoJarAreReadAndExcludeEachOther) {
    const PackOptions withJar = PackOptions::parse({L"--jar", L"app.jar", L"in.exe", L"out.exe"});
    EXPECT_EQ(withJar.jar, std::optional<std::wstring>(L"app.jar"));
    EXPECT_FALSE(withJar.noJar);
    const PackOptions without = PackOptions::parse({L"in.exe", L"--no-jar", L"out.exe"});
    EXPECT_TRUE(without.noJar);
    EXPECT_FALSE(without.jar);
    EXPECT_EQ(test::refusalOf([] { PackOptions::parse({L"--jar=a.jar", L"--no-jar", L"in.exe", L"out.exe"}); }),
              L"--jar and --no-jar cannot both be given (tovik-pack --help shows the usage)");
    EXPECT_EQ(test::refusalOf([] { PackOptions::parse({L"--no-jar", L"--no-jar", L"in.exe", L"out.exe"}); }),
              L"--no-jar is given twice");
    EXPECT_TRUE(test::contains(PackOptions::usage(), L"--jar FILE"));
    EXPECT_TRUE(test::contains(PackOptions::usage(), L"--no-jar"));
}

}  // namespace
}  // namespace tovik
