#include "jar/Inflater.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "TestDeflate.h"
#include "TestSupport.h"

#ifdef TOVIK_TEST_ZLIB
#include <zlib.h>
#endif

namespace tovik {
namespace {

std::string fromHex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// Inflates `compressed`, given in pieces of `pieceSize` bytes, into `expectedSize` bytes.
Inflater::Status inflateInPieces(const std::string& compressed, std::size_t expectedSize, std::string& out,
                                 std::size_t pieceSize = 7, std::uint64_t* read = nullptr) {
    std::size_t at = 0;
    Inflater inflater([&](std::string& piece) {
        if (at >= compressed.size()) return false;
        piece = compressed.substr(at, pieceSize);
        at += piece.size();
        return true;
    });
    out.assign(expectedSize, '\0');
    const Inflater::Status status = inflater.inflate(out);
    if (read) *read = inflater.bytesRead();
    return status;
}

// 40 manifest lines, which zlib at its best compression writes as one block
// of dynamic codes (Python's zlib.compressobj(9, DEFLATED, -15)).
std::string manifestLines() {
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "Manifest-Version: 1.0\r\nMain-Class: com.example.Main" + std::to_string(i) + "\r\n";
    return text;
}
const char* const kManifestLinesDynamic =
    "9dd53b0ec2301045d11e893d6403b198797cd3a64e4b6f4546b2943808a760f94076c06d3dbad51c8d8758f223d5b5bda757cd4be91a0b87"
    "fd6e88b9b4fd146bed9a7199437ac7f939a5f07bdfc67f57862a4795507544d5095567545d507545d58d6d19e2603a8cf130e6c3181063428c"
    "113166c41812634a9c297178439812674a9c2971a6c49912674a9c2971a6444c899812c1af8629115322a6444c8998123125fa2af900";
// "stored block data" as one stored block (level 0).
const char* const kStoredBlock = "011100eeff73746f72656420626c6f636b2064617461";

TEST(InflaterTest, InflatesEachKindOfBlock) {
    struct Case {
        const char* what;
        std::string compressed;
        std::string expected;
    };
    const std::string repeated(5000, 'x');
    const std::string mixed = manifestLines() + repeated + "tail";
    const Case cases[] = {
        {"dynamic codes", fromHex(kManifestLinesDynamic), manifestLines()},
        {"a stored block", fromHex(kStoredBlock), "stored block data"},
        {"fixed codes, literals and matches", test::deflateRaw(mixed), mixed},
        {"a match that overlaps what it writes", test::deflateRaw(repeated), repeated},
        {"an empty stream", test::deflateRaw(""), ""},
        // A stored block that is not the last, then a block of fixed codes.
        {"two blocks", fromHex("001100eeff73746f72656420626c6f636b2064617461") + test::deflateRaw("!"),
         "stored block data!"},
    };
    for (const Case& c : cases) {
        for (std::size_t piece : {std::size_t(1), std::size_t(7), std::size_t(1 << 16)}) {
            std::string out;
            std::uint64_t read = 0;
            EXPECT_EQ(inflateInPieces(c.compressed, c.expected.size(), out, piece, &read), Inflater::Status::Done)
                << c.what << ", pieces of " << piece;
            EXPECT_EQ(out, c.expected) << c.what;
            EXPECT_EQ(read, c.compressed.size()) << c.what;
        }
    }
}

TEST(InflaterTest, RefusesWhatDeflateCannotHold) {
    const std::string good = test::deflateRaw(manifestLines());
    const std::string dynamic = fromHex(kManifestLinesDynamic);
    struct Case {
        const char* what;
        std::string compressed;
        std::size_t expectedSize;
        Inflater::Status status;
    };
    std::string flippedNlen = fromHex(kStoredBlock);
    flippedNlen[3] = 0x00;
    // Block type 3 does not exist.
    const std::string reservedType(1, '\x07');
    // A fixed-code block whose first symbol is a match with nothing before it:
    // length symbol 257 (3 bytes) at distance 1.
    test::DeflateBits noHistory;
    noHistory.put(1, 1);
    noHistory.put(1, 2);
    test::putMatch(noHistory, 3, 1);
    test::putFixedSymbol(noHistory, 256);
    // Length symbol 286 exists only in the fixed code's table, never in data.
    test::DeflateBits symbol286;
    symbol286.put(1, 1);
    symbol286.put(1, 2);
    test::putFixedSymbol(symbol286, 286);
    // A dynamic block that declares 30 distance codes + 287 literal codes (HLIT 30).
    test::DeflateBits tooManyCodes;
    tooManyCodes.put(1, 1);
    tooManyCodes.put(2, 2);
    tooManyCodes.put(30, 5);
    tooManyCodes.put(0, 5);
    tooManyCodes.put(0, 4);
    // A dynamic block whose code-length code has every symbol at one bit: more
    // codes than one bit can hold.
    test::DeflateBits oversubscribed;
    oversubscribed.put(1, 1);
    oversubscribed.put(2, 2);
    oversubscribed.put(0, 5);
    oversubscribed.put(0, 5);
    oversubscribed.put(15, 4);
    for (int i = 0; i < 19; ++i) oversubscribed.put(1, 3);

    const Case cases[] = {
        {"a stored length without its complement", flippedNlen, 17, Inflater::Status::Damaged},
        {"the reserved block type", reservedType, 10, Inflater::Status::Damaged},
        {"a match before any data", noHistory.finish(), 3, Inflater::Status::Damaged},
        {"length symbol 286", symbol286.finish(), 3, Inflater::Status::Damaged},
        {"too many literal codes", tooManyCodes.finish(), 3, Inflater::Status::Damaged},
        {"an oversubscribed code", oversubscribed.finish(), 3, Inflater::Status::Damaged},
        {"data cut short", dynamic.substr(0, dynamic.size() / 2), manifestLines().size(), Inflater::Status::EndsEarly},
        {"no data at all", "", 1, Inflater::Status::EndsEarly},
        {"more data than the size", good, manifestLines().size() - 1, Inflater::Status::TooLong},
        {"less data than the size", good, manifestLines().size() + 1, Inflater::Status::TooShort},
        {"a stored block longer than the size", fromHex(kStoredBlock), 16, Inflater::Status::TooLong},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(inflateInPieces(c.compressed, c.expectedSize, out), c.status) << c.what;
    }
}

TEST(InflaterTest, EveryDamagedByteEndsInAStatus) {
    // Each byte of a stream of dynamic codes changed in turn: whatever the
    // result, it comes back, and a result called done has the size.
    const std::string dynamic = fromHex(kManifestLinesDynamic);
    const std::size_t size = manifestLines().size();
    for (std::size_t i = 0; i < dynamic.size(); ++i) {
        for (int mask : {0x01, 0x80, 0xFF}) {
            std::string damaged = dynamic;
            damaged[i] = static_cast<char>(damaged[i] ^ mask);
            std::string out;
            if (inflateInPieces(damaged, size, out) == Inflater::Status::Done) {
                EXPECT_EQ(out.size(), size);
            }
        }
    }
}

#ifdef TOVIK_TEST_ZLIB
// zlib's own raw deflate at each level and strategy: whatever it writes, the
// inflater reads back exactly.
std::string zlibDeflate(const std::string& data, int level, int strategy) {
    z_stream stream{};
    if (deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, strategy) != Z_OK) return std::string();
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

TEST(InflaterTest, ReadsWhatZlibWrites) {
    std::mt19937 random(20261213);
    std::vector<std::string> inputs = {std::string(), manifestLines(), std::string(300000, 'a')};
    // Random bytes (stored blocks), and text of few words (long matches, dynamic codes).
    std::string noise(200000, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    inputs.push_back(noise);
    const char* words[] = {"class ", "public ", "static ", "void ", "main", "(String[] args) ", "{ }\n", "return "};
    std::string text;
    while (text.size() < 250000) text += words[random() % 8];
    inputs.push_back(text);
    for (const std::string& input : inputs) {
        for (int level : {0, 1, 6, 9}) {
            for (int strategy : {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED}) {
                const std::string compressed = zlibDeflate(input, level, strategy);
                std::string out;
                ASSERT_EQ(inflateInPieces(compressed, input.size(), out, 4096), Inflater::Status::Done)
                    << "size " << input.size() << ", level " << level << ", strategy " << strategy;
                ASSERT_EQ(out, input);
            }
        }
    }
}
#endif

}  // namespace
}  // namespace tovik
