/*
 * Tests JarFile against zips assembled in memory. ZipBuilder builds each archive and reports
 * through layout() where its local headers, data, directory records and end records sit, and
 * test::setField overwrites single little fields at those places to damage them. openBytes writes
 * the result to app.jar in a temporary folder and opens it. The tests check what open, openSpan,
 * readEntry, hasEntry and findEntryIgnoringCase return, down to the exact error text. A damaged
 * file shape or directory is refused at open; damage to one entry's header or data lets the jar
 * open and is reported only when that entry is read or its place is checked.
 */
#include "jar/JarFile.h"

#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>

#include "TestSupport.h"
#include "ZipBuilder.h"

#ifndef _WIN32
#include <sys/stat.h>

#include "platform/posix/Utf8.h"
#endif

namespace tovik {
namespace {

using test::ZipBuilder;
namespace field = test::zipfield;

// Passed as readEntry's size limit where no limit is wanted; no size_t value is larger.
constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

// Bytes that do not compress: the deflated entry is larger than one 64 KiB
// piece of input.
std::string noise(std::size_t size) {
    // The string is sized first and each char is then overwritten in place, so the result is
    // exactly size bytes long.
    std::string bytes(size, '\0');
    // This is an xorshift generator, which must start from a nonzero state because zero stays
    // zero. A fixed seed makes noise(n) repeat exactly, so a later call can rebuild the expected
    // content (see the noise.bin check in Zip64RecordsGiveSizesAndOffsets).
    std::uint32_t state = 2463534242u;
    for (char& c : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Only the top byte of the 32-bit state is kept for each char.
        c = static_cast<char>(state >> 24);
    }
    return bytes;
}

// CRLF line ends and a closing blank line, so the bytes read back must match exactly, carriage
// returns included.
const std::string kManifest = "Manifest-Version: 1.0\r\nMain-Class: com.example.Main\r\n\r\n";
// Built with an explicit length of 10 so that the embedded zero bytes stay part of the string
// instead of ending it.
const std::string kClassBytes("\xCA\xFE\xBA\xBE\0\0\0\x34\0\x0A", 10);

// A small jar: the manifest (deflated, with a data descriptor, as the jar tool
// writes it), a stored class and a deflated text.
std::string smallJar(ZipBuilder& zip) {
    // The order of these three calls fixes the entry indexes: the manifest is 0, the class is 1
    // and readme.txt is 2. Later tests use layout().central[1] and checkEntryPlace(1) to reach the
    // class.
    zip.add("META-INF/MANIFEST.MF", kManifest, ZipBuilder::kDeflated, true);
    zip.add("com/example/Main.class", kClassBytes);
    zip.add("readme.txt", "read me\n", ZipBuilder::kDeflated);
    return zip.finish();
}

std::unique_ptr<JarFile> openBytes(const test::TempDir& dir, const std::string& bytes, std::wstring& error) {
    // Each call overwrites the same app.jar, so one TempDir can serve every case of a loop.
    dir.write(L"app.jar", bytes);
    return JarFile::open(dir.file(L"app.jar"), error);
}

TEST(JarFile, ReadsStoredAndDeflatedEntries) {
    // The cases cover both methods at size zero, and deflated noise of 300 KiB that spans several
    // 64 KiB pieces. They also cover stored noise of 70 KiB, just over one piece, 2 MiB of one
    // letter (2 << 20 = 2097152) that deflates to very little, and a UTF-8 name.
    struct Case { std::string name, data; ZipBuilder::Method method; bool descriptor; } cases[] = {
        {"META-INF/MANIFEST.MF", kManifest, ZipBuilder::kDeflated, true},
        {"com/example/Main.class", kClassBytes, ZipBuilder::kStored, false},
        {"empty-stored", "", ZipBuilder::kStored, false},
        {"empty-deflated", "", ZipBuilder::kDeflated, false},
        {"noise.bin", noise(300 * 1024), ZipBuilder::kDeflated, false},
        {"noise-stored.bin", noise(70 * 1024), ZipBuilder::kStored, false},
        {"text.txt", std::string(2 << 20, 'a'), ZipBuilder::kDeflated, true},
        {"caf\xC3\xA9/\xE2\x82\xAC.txt", "euro", ZipBuilder::kStored, false},
    };
    ZipBuilder zip;
    for (const Case& c : cases) zip.add(c.name, c.data, c.method, c.descriptor);
    test::TempDir dir;
    std::wstring error;
    auto jar = openBytes(dir, zip.finish(), error);
    ASSERT_TRUE(jar) << error;
    EXPECT_EQ(error, L"");
    // Eight cases give eight entries, in the order they were added, since each name is distinct.
    ASSERT_EQ(jar->entryCount(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(jar->entryName(i), c.name);
        EXPECT_TRUE(jar->hasEntry(c.name)) << c.name;
        // Prefilled so the equality check below proves that readEntry replaces the string's
        // content rather than appending to it.
        std::string bytes = "left over";
        // A limit of exactly the entry's size is enough.
        EXPECT_TRUE(jar->readEntry(c.name, bytes, error, c.data.size())) << c.name << ": " << error;
        EXPECT_TRUE(bytes == c.data) << c.name << ": " << bytes.size() << " bytes instead of " << c.data.size();
    }
}

// Dup is added twice, first stored and then deflated. The two manifest names differ only in case,
// and dir/ is a directory entry with a trailing slash.
TEST(JarFile, NamesMatchExactlyAndTheLastOfTwoCounts) {
    ZipBuilder zip;
    zip.add("Dup", "first");
    zip.add("dir/", "");
    zip.add("META-INF/MANIFEST.MF", kManifest);
    zip.add("meta-inf/Manifest.mf", "the last manifest", ZipBuilder::kDeflated);
    zip.add("Dup", "second", ZipBuilder::kDeflated);
    test::TempDir dir;
    std::wstring error;
    auto jar = openBytes(dir, zip.finish(), error);
    ASSERT_TRUE(jar);
    std::string bytes;
    // Reading Dup yields the second Dup's content, so when two entries share a name, the later one
    // is the one read.
    EXPECT_TRUE(jar->readEntry("Dup", bytes, error, 100));
    EXPECT_EQ(bytes, "second");

    struct Case { const char* name; bool exists; } cases[] = {
        {"Dup", true}, {"dup", false}, {"DUP", false}, {"dir/", true}, {"dir", false}, {"Du", false},
        {"Dupe", false}, {"", false}, {"META-INF/MANIFEST.MF", true}, {"META-INF/MANIFEST.mf", false},
    };
    // Lookups are exact byte comparisons. No case folding, prefix match or dropped trailing slash
    // finds an entry, and the empty name finds nothing.
    for (const Case& c : cases) EXPECT_EQ(jar->hasEntry(c.name), c.exists) << c.name;

    EXPECT_FALSE(jar->readEntry("missing/Thing.class", bytes, error, 100));
    // A failed read names the name that was asked for in the error.
    EXPECT_EQ(error, L"there is no entry missing/Thing.class");
    // bytes held "second" from the read above and is emptied by the failed read.
    EXPECT_EQ(bytes, "");

    std::string stored;
    // Of the two names equal ignoring case, the later-added one is returned, so the stored
    // spelling is given back for an exact read.
    ASSERT_TRUE(jar->findEntryIgnoringCase("META-INF/MANIFEST.MF", stored));
    EXPECT_EQ(stored, "meta-inf/Manifest.mf");
    EXPECT_TRUE(jar->readEntry(stored, bytes, error, 100));
    EXPECT_EQ(bytes, "the last manifest");
    // Both Dup entries have the same spelling, so either match gives back "Dup".
    ASSERT_TRUE(jar->findEntryIgnoringCase("dUP", stored));
    EXPECT_EQ(stored, "Dup");
    EXPECT_FALSE(jar->findEntryIgnoringCase("META-INF/MANIFEST.M", stored));
    // A failed search also empties the out-parameter.
    EXPECT_EQ(stored, "");
}

TEST(JarFile, ANameThatIsNoUtf8IsKeptAsBytesAndShownWithReplacementCharacters) {
    // A byte of no valid sequence (a stray continuation, a cut sequence, an
    // overlong form, an encoded surrogate) is one U+FFFD; the rest is decoded.
    const std::string name = "bad\xFF\x80-\xC0\xAF-\xED\xA0\x80-caf\xC3\xA9-\xE2\x82";
    ZipBuilder zip;
    zip.add(name, "bytes");
    test::TempDir dir;
    std::wstring error;
    auto jar = openBytes(dir, zip.finish(), error);
    ASSERT_TRUE(jar) << error;
    // entryName returns the stored bytes unchanged, not a repaired string.
    EXPECT_EQ(jar->entryName(0), name);
    std::string bytes;
    EXPECT_TRUE(jar->readEntry(name, bytes, error, 100)) << error;
    EXPECT_EQ(bytes, "bytes");
    // The appended byte makes a name that matches nothing, so the error shows how that requested
    // name is displayed.
    EXPECT_FALSE(jar->readEntry(name + "\xC3", bytes, error, 100));
    EXPECT_EQ(error, L"there is no entry bad\uFFFD\uFFFD-\uFFFD\uFFFD-\uFFFD\uFFFD\uFFFD-caf\u00E9-\uFFFD\uFFFD\uFFFD");
}

TEST(JarFile, AnEntryLargerThanTheLimitIsRefusedBeforeItIsRead) {
    test::TempDir dir;
    std::wstring error;
    std::string bytes;
    {
        ZipBuilder zip;
        zip.add("big.bin", std::string(1000, 'x'), ZipBuilder::kDeflated);
        auto jar = openBytes(dir, zip.finish(), error);
        ASSERT_TRUE(jar);
        // 1000 bytes against a limit of 999, one less than the size, so the read is refused.
        EXPECT_FALSE(jar->readEntry("big.bin", bytes, error, 999));
        EXPECT_EQ(error, L"the entry big.bin is larger than 999 bytes");
        EXPECT_EQ(bytes, "");
    }
    {
        // A directory that claims nearly 4 GiB for a few bytes of data.
        ZipBuilder zip;
        zip.add("claims.bin", "tiny", ZipBuilder::kDeflated);
        std::string jarBytes = zip.finish();
        // The directory's original size becomes 0xFFFFFFF0, which stays below the all-ones value
        // that would send the reader to a ZIP64 field (compare the missing-ZIP64 cases in
        // ADamagedDirectoryIsRefusedWhenOpened). The refusal therefore comes from the limit.
        test::setField(jarBytes, zip.layout().central[0] + field::kCentralSize, 4, 0xFFFFFFF0u);
        auto jar = openBytes(dir, jarBytes, error);
        ASSERT_TRUE(jar);
        // The limit 1 << 20 appears in the message as 1048576.
        EXPECT_FALSE(jar->readEntry("claims.bin", bytes, error, 1 << 20));
        EXPECT_EQ(error, L"the entry claims.bin is larger than 1048576 bytes");
    }
    {
        // Without a limit, a size that no deflate stream of this length can
        // reach (1 TiB from 6 bytes) is damage, found before anything is
        // allocated for it.
        ZipBuilder zip;
        // The builder then writes ZIP64 fields, so the original size can be set to a 64-bit value.
        zip.zip64 = true;
        zip.add("bomb.bin", "tiny", ZipBuilder::kDeflated);
        std::string jarBytes = zip.finish();
        // Skips the 8-byte name "bomb.bin" and the extra field's 4-byte header (2-byte id, 2-byte
        // length), landing on the first 8-byte ZIP64 value, the original size.
        const std::size_t zip64Extra = zip.layout().central[0] + field::kCentralName + 8 + 4;
        // 1 << 40 bytes, claimed for a deflate stream of a few bytes.
        test::setField(jarBytes, zip64Extra, 8, std::uint64_t(1) << 40);
        auto jar = openBytes(dir, jarBytes, error);
        ASSERT_TRUE(jar);
        EXPECT_FALSE(jar->readEntry("bomb.bin", bytes, error, kNoLimit));
        EXPECT_EQ(error, L"the entry bomb.bin is damaged (its size is more than its compressed data can hold)");
    }
}

TEST(JarFile, FilesThatAreNoZipAreNamedSo) {
    ZipBuilder zip;
    const std::string good = smallJar(zip);
    // An end record's comment can be at most 65535 bytes long, so 65536 zero bytes after it put it
    // one byte out of reach. Compare the 65535 bytes accepted in
    // CommentsAndBytesAroundTheZipAreAllowed.
    std::string farEnd = good + std::string(65536, '\0');  // the end record beyond a comment's reach
    struct Case { const char* what; std::string bytes; const wchar_t* error; } cases[] = {
        {"empty", "", L"the file is empty"},
        {"two bytes", "PK", L"not a zip file"},
        {"21 bytes", std::string(21, 'P'), L"not a zip file"},
        {"text", "Manifest-Version: 1.0\nMain-Class: a.B\n", L"not a zip file"},
        {"cut before its end", good.substr(0, good.size() - 1), L"not a zip file"},
        {"cut in the directory", good.substr(0, zip.layout().central[1] + 10), L"not a zip file"},
        {"end record too far from the end", farEnd, L"not a zip file"},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        std::wstring error;
        EXPECT_FALSE(openBytes(dir, c.bytes, error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
}

TEST(JarFile, ADamagedDirectoryIsRefusedWhenOpened) {
    ZipBuilder zip;
    const std::string good = smallJar(zip);
    const ZipBuilder::Layout layout = zip.layout();
    const std::size_t end = layout.end;
    // The directory runs from its first record up to the end record; the size field cases below
    // are set one byte off this span.
    const std::size_t directorySize = layout.end - layout.directory;
    using Patch = std::function<void(std::string&)>;
    // Returns a Patch that captures its arguments by value, so each case applies its own write
    // later to a fresh copy of the good bytes.
    auto set = [](std::size_t at, std::size_t size, std::uint64_t value) -> Patch {
        return [=](std::string& bytes) { test::setField(bytes, at, size, value); };
    };
    struct Case { const char* what; Patch damage; } cases[] = {
        {"directory one byte longer", set(end + field::kEndDirectorySize, 4, directorySize + 1)},
        {"directory one byte shorter", set(end + field::kEndDirectorySize, 4, directorySize - 1)},
        {"directory larger than the file", set(end + field::kEndDirectorySize, 4, 0xFFFFFFF0u)},
        {"directory offset beyond its place", set(end + field::kEndDirectoryOffset, 4, layout.directory + 1)},
        {"more entries than the directory holds", set(end + field::kEndEntries, 2, 0xFFFF)},
        {"a record's signature", set(layout.central[1], 4, 0x02014b51)},
        {"a name running past the directory", set(layout.central[2] + field::kCentralNameLength, 2, 0xFFFF)},
        {"an extra field running past the directory", set(layout.central[2] + field::kCentralExtraLength, 2, 200)},
        {"a size said to be in a ZIP64 field that is missing",
         set(layout.central[0] + field::kCentralSize, 4, 0xFFFFFFFFu)},
        {"an offset said to be in a ZIP64 field that is missing",
         set(layout.central[1] + field::kCentralLocalOffset, 4, 0xFFFFFFFFu)},
        {"directory with bytes cut out of its middle",
         [&](std::string& bytes) { bytes.erase(layout.central[1] + 3, 20); }},
        {"directory with a few bytes after its last record",
         [&](std::string& bytes) {
             // Ten stray bytes go between the last record and the end record.
             bytes.insert(end, 10, 'x');
             // The size is grown by the same 10 bytes so that it still reaches the end record,
             // which leaves the trailing bytes that are no record as the only damage.
             test::setField(bytes, end + 10 + field::kEndDirectorySize, 4, directorySize + 10);
         }},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        std::string bytes = good;
        c.damage(bytes);
        std::wstring error;
        EXPECT_FALSE(openBytes(dir, bytes, error)) << c.what;
        EXPECT_EQ(error, L"the zip directory is damaged") << c.what;
    }
    // The directory is refused above only because of the damage.
    std::wstring error;
    // The same undamaged bytes open, so each refusal above comes from its damage alone.
    EXPECT_TRUE(openBytes(dir, good, error));
}

TEST(JarFile, ADirectoryClaimingBillionsOfEntriesIsRefusedWithoutAllocatingForThem) {
    // 2^32 and all ones are far more than two records can be; 3 is one more than the two entries
    // written.
    for (std::uint64_t claimed : {std::uint64_t(1) << 32, ~std::uint64_t(0), std::uint64_t(3)}) {
        ZipBuilder zip;
        zip.zip64 = true;
        zip.add("a", "1");
        zip.add("b", "2");
        std::string bytes = zip.finish();
        // Overwrites the 8-byte entry count in the ZIP64 end record.
        test::setField(bytes, zip.layout().zip64End + field::kZip64EndEntries, 8, claimed);
        test::TempDir dir;
        std::wstring error;
        const bool opened = openBytes(dir, bytes, error) != nullptr;
        if (claimed == 3) {
            // A count a little off is only a hint: the directory is read by its size.
            EXPECT_TRUE(opened) << error;
        } else {
            EXPECT_FALSE(opened) << claimed;
            EXPECT_EQ(error, L"the zip directory is damaged") << claimed;
        }
    }
}

// `java -jar` reads an entry whose CRC-32 does not match its data (the JDK's
// zip reader does not compare it), so a jar that runs there runs here too.
TEST(JarFile, AWrongCrcIsNoReasonToRefuse) {
    ZipBuilder zip;
    zip.add("stored.txt", "stored text");
    zip.add("deflated.txt", "deflated text, deflated text, deflated text", ZipBuilder::kDeflated, true);
    const std::string good = zip.finish();
    const ZipBuilder::Layout layout = zip.layout();
    struct Case {
        const char* entry;
        std::size_t at;
        const char* expected;
    } cases[] = {
        {"stored.txt", layout.central[0] + field::kCentralCrc, "stored text"},
        {"deflated.txt", layout.central[1] + field::kCentralCrc, "deflated text, deflated text, deflated text"},
        // The data itself changed after the CRC-32 was taken.
        {"stored.txt", layout.data[0] + 2, "stRred text"},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        std::string bytes = good;
        // For the CRC cases, one byte of the stored CRC-32 is XORed with 0x5A so it no longer
        // matches. For the data case, the byte at offset 2 of "stored text", the first 'o',
        // becomes 'R', giving "stRred text" with the old CRC.
        bytes[c.at] = static_cast<char>(c.at == layout.data[0] + 2 ? 'R' : bytes[c.at] ^ 0x5A);
        std::wstring error;
        auto jar = openBytes(dir, bytes, error);
        ASSERT_TRUE(jar) << error;
        std::string content;
        // Each wide character of the error is copied into a char for the failure message.
        EXPECT_TRUE(jar->readEntry(c.entry, content, error, 1 << 20)) << c.entry << ": " << std::string(error.begin(), error.end());
        EXPECT_EQ(content, c.expected);
    }
}

TEST(JarFile, ADamagedEntryIsNamedWhenRead) {
    ZipBuilder zip;
    zip.add("stored.txt", "stored text");
    zip.add("deflated.txt", "deflated text, deflated text, deflated text", ZipBuilder::kDeflated);
    zip.add("last.txt", "the last entry");
    const std::string good = zip.finish();
    const ZipBuilder::Layout layout = zip.layout();
    const std::size_t stored = layout.central[0], deflated = layout.central[1], last = layout.central[2];
    // The deflated entry's compressed length, read from its directory record, so the early-end
    // case can cut exactly 3 bytes off it.
    const std::size_t deflatedSize = test::getField(good, deflated + field::kCentralCompressedSize, 4);
    using Patch = std::function<void(std::string&)>;
    auto set = [](std::size_t at, std::size_t size, std::uint64_t value) -> Patch {
        return [=](std::string& bytes) { test::setField(bytes, at, size, value); };
    };
    // "deflated text, deflated text, deflated text" is 43 bytes (three times 13 plus two times 2),
    // so size 44 leaves the data short and 42 leaves it long. "stored text" is 11 bytes, so a size
    // of 12 no longer equals its compressed size. Offset 0xFFFFFFF0 stays below the ZIP64 marker.
    // An offset pointing at the data finds no local header there. The local extra length of 0xFFFF
    // shows that the data's place is found through the local header's own field. Flag bit 0 marks
    // encryption.
    struct Case { const char* entry; Patch damage; const wchar_t* error; } cases[] = {
        {"stored.txt", set(stored + field::kCentralSize, 4, 12),
         L"the entry stored.txt is damaged (its stored and compressed sizes differ)"},
        {"deflated.txt", set(deflated + field::kCentralSize, 4, 44),
         L"the entry deflated.txt is damaged (its data is shorter than its size)"},
        {"deflated.txt", set(deflated + field::kCentralSize, 4, 42),
         L"the entry deflated.txt is damaged (its data is longer than its size)"},
        {"deflated.txt", set(layout.data[1], 1, 0x07), L"the entry deflated.txt is damaged (bad compressed data)"},
        {"deflated.txt", set(deflated + field::kCentralCompressedSize, 4, deflatedSize - 3),
         L"the entry deflated.txt is damaged (its compressed data ends early)"},
        {"stored.txt", set(stored + field::kCentralLocalOffset, 4, good.size()),
         L"the entry stored.txt is damaged (its local header lies outside the file)"},
        {"stored.txt", set(stored + field::kCentralLocalOffset, 4, 0xFFFFFFF0u),
         L"the entry stored.txt is damaged (its local header lies outside the file)"},
        {"stored.txt", set(stored + field::kCentralLocalOffset, 4, layout.data[0]),
         L"the entry stored.txt is damaged (no local header at its offset)"},
        {"last.txt", set(last + field::kCentralCompressedSize, 4, 0xFFFFFF00u),
         L"the entry last.txt is damaged (its data lies outside the file)"},
        {"last.txt", set(layout.local[2] + field::kLocalExtraLength, 2, 0xFFFF),
         L"the entry last.txt is damaged (its data lies outside the file)"},
        {"deflated.txt", set(deflated + field::kCentralMethod, 2, 12),
         L"the entry deflated.txt is compressed with an unsupported method (12)"},
        {"stored.txt", set(stored + field::kCentralFlags, 2, 0x0001), L"the entry stored.txt is encrypted"},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        std::string bytes = good;
        c.damage(bytes);
        std::wstring error;
        auto jar = openBytes(dir, bytes, error);
        ASSERT_TRUE(jar) << c.error;
        // Prefilled so the check below proves a failed read leaves content empty.
        std::string content = "left over";
        EXPECT_FALSE(jar->readEntry(c.entry, content, error, 1 << 20)) << c.error;
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(content, "");
        // The damage is the entry's own: the others still read.
        for (const char* other : {"stored.txt", "deflated.txt", "last.txt"}) {
            // Each undamaged entry must still read after the damaged one has failed, so one bad
            // entry does not spoil the open jar.
            if (std::string(other) == c.entry) continue;
            EXPECT_TRUE(jar->readEntry(other, content, error, 1 << 20)) << other << " beside " << c.error;
        }
    }
}

TEST(JarFile, CommentsAndBytesAroundTheZipAreAllowed) {
    ZipBuilder zip;
    zip.add("META-INF/MANIFEST.MF", kManifest, ZipBuilder::kDeflated, true);
    zip.add("a.txt", "alpha");
    const std::string plain = zip.finish();
    // A comment that holds an end record's signature, as a decoy.
    const std::string decoy = std::string("PK\x05\x06", 4) + std::string(18, '\x01') + "after the decoy";
    // A shell header that runs the file itself, so every offset in the zip is shifted by its
    // length.
    const std::string script = "#!/bin/sh\nexec java -jar \"$0\" \"$@\"\n";
    struct Case { const char* what; std::string bytes; } cases[] = {
        {"plain", plain},
        {"short comment", zip.finish("built by a test")},
        {"longest comment", zip.finish(std::string(0xFFFF, 'c'))},
        {"comment with a decoy end record", zip.finish(decoy)},
        {"bytes after the end record", plain + "trailing bytes"},
        {"65535 bytes after the end record", plain + std::string(0xFFFF, '\0')},
        {"script before the zip", script + plain},
        {"script before and comment after", script + zip.finish("comment")},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        std::wstring error;
        auto jar = openBytes(dir, c.bytes, error);
        ASSERT_TRUE(jar) << c.what << ": " << error;
        // Every variant holds the same two entries: the manifest and a.txt.
        EXPECT_EQ(jar->entryCount(), 2u) << c.what;
        std::string bytes;
        EXPECT_TRUE(jar->readEntry("META-INF/MANIFEST.MF", bytes, error, 1000)) << c.what;
        EXPECT_EQ(bytes, kManifest) << c.what;
        EXPECT_TRUE(jar->readEntry("a.txt", bytes, error, 1000)) << c.what;
        EXPECT_EQ(bytes, "alpha") << c.what;
    }
}

TEST(JarFile, AZipOfOnlyItsEndRecordHasNoEntries) {
    ZipBuilder zip;
    test::TempDir dir;
    std::wstring error;
    // A builder with nothing added writes only the end record, and that is still an open, empty
    // jar.
    auto jar = openBytes(dir, zip.finish(), error);
    ASSERT_TRUE(jar);
    EXPECT_EQ(jar->entryCount(), 0u);
    EXPECT_FALSE(jar->hasEntry("META-INF/MANIFEST.MF"));
}

TEST(JarFile, Zip64RecordsGiveSizesAndOffsets) {
    ZipBuilder zip;
    zip.zip64 = true;
    zip.add("META-INF/MANIFEST.MF", kManifest, ZipBuilder::kDeflated);
    zip.add("noise.bin", noise(100000), ZipBuilder::kDeflated);
    zip.add("stored.txt", "stored in a zip64 file");
    test::TempDir dir;
    std::wstring error;
    // The comment checks that an end record found behind ZIP64 records can also carry a comment.
    const std::string good = zip.finish("zip64 comment");
    auto jar = openBytes(dir, good, error);
    ASSERT_TRUE(jar) << error;
    ASSERT_EQ(jar->entryCount(), 3u);
    std::string bytes;
    EXPECT_TRUE(jar->readEntry("META-INF/MANIFEST.MF", bytes, error, 1000));
    EXPECT_EQ(bytes, kManifest);
    EXPECT_TRUE(jar->readEntry("noise.bin", bytes, error, 100000));
    // noise is deterministic, so calling it again rebuilds exactly what was stored.
    EXPECT_TRUE(bytes == noise(100000));
    EXPECT_TRUE(jar->readEntry("stored.txt", bytes, error, 1000));
    EXPECT_EQ(bytes, "stored in a zip64 file");

    // A ZIP64 field shorter than the values the record marks as held there.
    std::string shortField = good;
    // Skips the 9-byte name "noise.bin" and the 2-byte id of its extra field, and sets that
    // field's length to 16 bytes, which is fewer than the values the record marks as held there.
    test::setField(shortField, zip.layout().central[1] + field::kCentralName + 9 + 2, 2, 16);
    EXPECT_FALSE(openBytes(dir, shortField, error));
    EXPECT_EQ(error, L"the zip directory is damaged");
}

TEST(JarFile, AFolderIsNoJar) {
    test::TempDir dir;
    dir.mkdir(L"app.jar");
    std::wstring error;
    EXPECT_FALSE(JarFile::open(dir.file(L"app.jar"), error));
    // A folder and a missing path give the same message.
    EXPECT_EQ(error, L"the file cannot be opened");
    EXPECT_FALSE(JarFile::open(dir.file(L"missing.jar"), error));
    EXPECT_EQ(error, L"the file cannot be opened");
}

#ifndef _WIN32
TEST(JarFile, AFifoIsNoJarAndIsNotWaitedFor) {
    test::TempDir dir;
    // Opening a FIFO for reading normally blocks until a writer appears, so this test would hang
    // rather than fail if open waited on it.
    ASSERT_EQ(mkfifo(platform::posix::toUtf8(dir.file(L"app.jar")).c_str(), 0600), 0);
    std::wstring error;
    EXPECT_FALSE(JarFile::open(dir.file(L"app.jar"), error));
    EXPECT_EQ(error, L"the file cannot be opened");
}
#endif

TEST(JarFile, AJarDeeperThanMaxPathIsRead) {
    test::TempDir dir;
    std::wstring deep;
    // Each folder name is 41 characters with its slash, so the eight make 328 and the full path
    // passes the 300 asserted below.
    for (int i = 0; i < 8; ++i) deep += L"folder-" + std::to_wstring(i) + L"-of-a-deeply-nested-installation/";
    ZipBuilder zip;
    dir.write(deep + L"app.jar", smallJar(zip));
    const std::wstring path = dir.file(deep + L"app.jar");
    // Well beyond the 260-character MAX_PATH that plain Windows file calls accept.
    ASSERT_GT(path.size(), 300u);
    std::wstring error;
    auto jar = JarFile::open(path, error);
    ASSERT_TRUE(jar) << error;
    std::string bytes;
    EXPECT_TRUE(jar->readEntry("META-INF/MANIFEST.MF", bytes, error, 1000));
    EXPECT_EQ(bytes, kManifest);
}

// A jar inside a larger file (a program that carries one): only its span is
// read, its offsets count from its own first byte, and what stands before
// and after it (the image, a signature) is no part of it.
TEST(JarFileSpan, ReadsTheJarWithinTheFileAsAFileOfItsOwn) {
    test::TempDir dir;
    ZipBuilder zip;
    const std::string jar = smallJar(zip);
    const std::string before(3000, 'I');
    // What follows looks like a zip's end to a reader that searches from the
    // end of the file: the span is what counts.
    const std::string after = std::string(100, 'S') + std::string("PK\x05\x06", 4) + std::string(18, '\0');
    dir.write(L"program.exe", before + jar + after);
    std::wstring error;
    // The span is {first byte, length} within program.exe.
    std::unique_ptr<JarFile> file = JarFile::openSpan(dir.file(L"program.exe"), {before.size(), jar.size()}, error);
    ASSERT_TRUE(file) << std::string(error.begin(), error.end());
    EXPECT_TRUE(error.empty());
    ASSERT_EQ(file->entryCount(), 3u);
    std::string bytes;
    ASSERT_TRUE(file->readEntry("com/example/Main.class", bytes, error, kNoLimit));
    EXPECT_EQ(bytes, kClassBytes);
    ASSERT_TRUE(file->readEntry("META-INF/MANIFEST.MF", bytes, error, kNoLimit));
    EXPECT_EQ(bytes, kManifest);
    // zipStart and zipEnd count from the file's first byte, not the span's.
    EXPECT_EQ(file->zipStart(), before.size());
    EXPECT_EQ(file->zipEnd(), before.size() + jar.size());
    EXPECT_FALSE(file->isZip64());
    // The 122 bytes after the jar lie within the 65535 bytes allowed by the next test.
    EXPECT_TRUE(file->endRecordNearFileEnd());
    for (std::size_t i = 0; i < file->entryCount(); ++i) EXPECT_TRUE(file->checkEntryPlace(i, error));
}

TEST(JarFileSpan, ASpanThatDoesNotHoldTheJarIsRefused) {
    test::TempDir dir;
    ZipBuilder zip;
    const std::string jar = smallJar(zip);
    const std::size_t at = 512;
    dir.write(L"program.exe", std::string(at, 'I') + jar + std::string(40, 'S'));
    const std::wstring path = dir.file(L"program.exe");
    struct Case {
        const char* what;
        JarSpan span;
        const wchar_t* error;
    } cases[] = {
        {"beyond the end", {at, jar.size() + 41}, L"the jar reaches beyond the end of the file"},
        {"starting beyond the end", {at + jar.size() + 41, 0}, L"the jar reaches beyond the end of the file"},
        {"an offset that overflows", {UINT64_MAX, 2}, L"the jar reaches beyond the end of the file"},
        {"empty", {at, 0}, L"the file is empty"},
        {"without its end record", {at, jar.size() - 1}, L"not a zip file"},
        {"starting inside the jar", {at + 5, jar.size() - 5}, L"the zip directory is damaged"},
        {"the image alone", {0, at}, L"not a zip file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::wstring error;
        EXPECT_FALSE(JarFile::openSpan(path, c.span, error));
        EXPECT_EQ(error, c.error);
    }
    // Bytes before the jar within the span are taken as a script before a
    // zip is: the offsets still find the entries.
    std::wstring error;
    // Ten bytes of image come first in the span. zipStart still reports at, the file offset where
    // the zip really starts.
    std::unique_ptr<JarFile> wider = JarFile::openSpan(path, {at - 10, jar.size() + 10}, error);
    ASSERT_TRUE(wider);
    EXPECT_EQ(wider->zipStart(), at);
    std::string bytes;
    EXPECT_TRUE(wider->readEntry("readme.txt", bytes, error, kNoLimit));
}

TEST(JarFileSpan, AnEntryWhoseDataLiesBeyondTheSpanIsDamagedThoughTheFileGoesOn) {
    test::TempDir dir;
    ZipBuilder zip;
    std::string jar = smallJar(zip);
    // The class's local header is said to lie after the jar's end.
    test::setField(jar, zip.layout().central[1] + field::kCentralLocalOffset, 4, jar.size() + 8);
    dir.write(L"program.exe", std::string(64, 'I') + jar + jar);
    std::wstring error;
    std::unique_ptr<JarFile> file = JarFile::openSpan(dir.file(L"program.exe"), {64, jar.size()}, error);
    ASSERT_TRUE(file);
    // Index 0 is the manifest, which is untouched; index 1 is the class whose offset was moved.
    EXPECT_TRUE(file->checkEntryPlace(0, error));
    EXPECT_FALSE(file->checkEntryPlace(1, error));
    EXPECT_EQ(error, L"the entry com/example/Main.class is damaged (its local header lies outside the file)");
    std::string bytes;
    EXPECT_FALSE(file->readEntry("com/example/Main.class", bytes, error, kNoLimit));
}

TEST(JarFileSpan, TheEndRecordIsNearTheFileEndOnlyWithinWhatTheJvmSearches) {
    test::TempDir dir;
    ZipBuilder zip;
    const std::string jar = smallJar(zip);
    // 65535 is the most bytes a comment can span after the end record; 65536 is one more.
    for (std::size_t after : {std::size_t(0), std::size_t(65535), std::size_t(65536)}) {
        SCOPED_TRACE(after);
        dir.write(L"program.exe", std::string(100, 'I') + jar + std::string(after, 'S'));
        std::wstring error;
        std::unique_ptr<JarFile> file = JarFile::openSpan(dir.file(L"program.exe"), {100, jar.size()}, error);
        ASSERT_TRUE(file);
        // Near means at most 65535 bytes follow the span's end record in the file, whatever lies
        // there.
        EXPECT_EQ(file->endRecordNearFileEnd(), after <= 65535);
    }
}

// Only the builder's zip64 flag differs between the two archives, and isZip64 follows it.
TEST(JarFile, AZip64ArchiveIsMarkedSo) {
    test::TempDir dir;
    ZipBuilder zip;
    zip.zip64 = true;
    zip.add("a.txt", "text");
    std::wstring error;
    std::unique_ptr<JarFile> file = openBytes(dir, zip.finish(), error);
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->isZip64());
    ZipBuilder plain;
    plain.add("a.txt", "text");
    // The second jar reuses app.jar, and file's earlier JarFile is released on assignment.
    file = openBytes(dir, plain.finish(), error);
    ASSERT_TRUE(file);
    EXPECT_FALSE(file->isZip64());
}

}  // namespace
}  // namespace tovik
