/*
 * Decodes deflate data block by block into a caller-sized output buffer. Bits are pulled byte by
 * byte from the source into a 64-bit buffer, least significant first. Stored blocks are copied as
 * they are. Fixed and dynamic blocks build canonical Huffman tables and decode literals and
 * back-references, and every write is checked against the buffer's size. inflate is called once,
 * and bytesRead holds its value only after Done.
 */
#include "jar/Inflater.h"

#include <cstring>

namespace tovik {
namespace {

constexpr int kMaxCodeBits = 15;
constexpr int kLengthCodes = 286;    // literal/length symbols a stream may use
constexpr int kDistanceCodes = 30;   // distance symbols a stream may use
constexpr int kFixedLengthCodes = 288;
constexpr int kEndOfBlock = 256;

// The base and extra bits of the length symbols 257 to 285, and of the
// distance symbols 0 to 29.
constexpr std::uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                           31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint16_t kDistanceBase[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                             33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                             1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                             6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic block gives the code lengths of its code-length code.
constexpr std::uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

}  // namespace

// A canonical Huffman code: how many codes each length has, and the symbols
// in the order of their codes.
struct Inflater::Huffman {
    std::uint16_t count[kMaxCodeBits + 1] = {};
    // Sized for the largest alphabet, the fixed literal/length code's 288 symbols.
    std::uint16_t symbol[kFixedLengthCodes] = {};

    // Builds the code from each symbol's code length (0: unused). Answers 0
    // for a complete code, more for an incomplete one, less than 0 for one
    // with more codes than the lengths can hold.
    int build(const std::uint8_t* lengths, int symbols) {
        std::memset(count, 0, sizeof count);
        // count[0] counts the unused symbols; it is left out of the offsets below.
        for (int i = 0; i < symbols; ++i) ++count[lengths[i]];
        if (count[0] == symbols) return 0;  // no codes: nothing can be decoded
        // `left` is how many codes of the current length are still free: it doubles with each
        // extra bit and loses the ones used. Lengths {1, 2, 2} end at 0 (complete); {1, 1, 2} go
        // to -1 at length 2.
        int left = 1;
        for (int length = 1; length <= kMaxCodeBits; ++length) {
            left <<= 1;
            left -= count[length];
            if (left < 0) return left;
        }
        std::uint16_t offset[kMaxCodeBits + 1] = {};
        // Offsets place the symbols of each length after all shorter ones, in symbol order:
        // lengths {2, 1, 2} for symbols 0 to 2 store 1, 0, 2.
        for (int length = 1; length < kMaxCodeBits; ++length) offset[length + 1] = offset[length] + count[length];
        for (int i = 0; i < symbols; ++i)
            if (lengths[i] != 0) symbol[offset[lengths[i]]++] = static_cast<std::uint16_t>(i);
        return left;
    }
};

bool Inflater::needBits(int count) {
    // At most 16 bits are asked for at once, so the buffer never holds more than 23 bits.
    while (m_bitCount < count) {
        while (m_at == m_piece.size()) {
            // Empty pieces are skipped by the inner loop; once the source fails, every later call
            // fails at once through m_inputEnded.
            if (m_inputEnded || !m_source(m_piece)) {
                m_inputEnded = true;
                m_piece.clear();
                m_at = 0;
                return false;
            }
            m_at = 0;
        }
        m_bitBuffer |= static_cast<std::uint64_t>(static_cast<unsigned char>(m_piece[m_at++])) << m_bitCount;
        m_bitCount += 8;
        ++m_consumed;
    }
    return true;
}

bool Inflater::bits(int count, std::uint32_t& value) {
    if (!needBits(count)) return false;
    // A count of 0 gives 0 and consumes nothing, as for length symbols without extra bits.
    value = static_cast<std::uint32_t>(m_bitBuffer & ((1ULL << count) - 1));
    m_bitBuffer >>= count;
    m_bitCount -= count;
    return true;
}

bool Inflater::decode(const Huffman& code, int& symbol) {
    // Codes are read a bit at a time, first bit the code's highest; the codes
    // of each length follow those of the shorter ones.
    int value = 0;
    int first = 0;
    int index = 0;
    for (int length = 1; length <= kMaxCodeBits; ++length) {
        if (m_bitCount == 0 && !needBits(1)) return false;
        value |= static_cast<int>(m_bitBuffer & 1);
        m_bitBuffer >>= 1;
        --m_bitCount;
        const int count = code.count[length];
        // `value` is the code read so far and `first` the first code of this length. With lengths
        // {1, 2, 2} (codes 0, 10, 11), reading 1 then 1 gives value 3 and first 2, so the result
        // is symbol[1 + 1].
        if (value - count < first) {
            symbol = code.symbol[index + (value - first)];
            return true;
        }
        index += count;
        first = (first + count) << 1;
        value <<= 1;
    }
    // Fifteen bits with no match happen only with an incomplete code.
    return false;
}

Inflater::Status Inflater::storedBlock(std::string& out) {
    // The rest of the current byte is dropped; the length and its complement follow.
    m_bitBuffer >>= m_bitCount % 8;
    m_bitCount -= m_bitCount % 8;
    std::uint32_t length = 0;
    std::uint32_t complement = 0;
    if (!bits(16, length) || !bits(16, complement)) return Status::EndsEarly;
    // A length of 5 must come with 0xFFFA.
    if (length != (~complement & 0xFFFF)) return Status::Damaged;
    for (std::uint32_t i = 0; i < length; ++i) {
        std::uint32_t byte = 0;
        if (!bits(8, byte)) return Status::EndsEarly;
        // Output is written in place; the buffer's size is the limit and is never exceeded.
        if (m_produced == out.size()) return Status::TooLong;
        out[m_produced++] = static_cast<char>(byte);
    }
    return Status::Done;
}

Inflater::Status Inflater::codedBlock(std::string& out, const Huffman& lengths, const Huffman& distances) {
    for (;;) {
        int symbol = 0;
        // A failed decode with input still left means that no code matched.
        if (!decode(lengths, symbol)) return m_inputEnded ? Status::EndsEarly : Status::Damaged;
        if (symbol < kEndOfBlock) {
            if (m_produced == out.size()) return Status::TooLong;
            out[m_produced++] = static_cast<char>(symbol);
            continue;
        }
        if (symbol == kEndOfBlock) return Status::Done;
        // Symbol 265 becomes index 8: base 11 plus one extra bit, so a length of 11 or 12. Symbols
        // 286 and 287 exist only in the fixed code and are refused.
        symbol -= kEndOfBlock + 1;
        if (symbol >= 29) return Status::Damaged;
        std::uint32_t extra = 0;
        if (!bits(kLengthExtra[symbol], extra)) return Status::EndsEarly;
        const std::size_t length = kLengthBase[symbol] + extra;
        int distanceSymbol = 0;
        if (!decode(distances, distanceSymbol)) return m_inputEnded ? Status::EndsEarly : Status::Damaged;
        if (distanceSymbol >= kDistanceCodes) return Status::Damaged;
        if (!bits(kDistanceExtra[distanceSymbol], extra)) return Status::EndsEarly;
        const std::size_t distance = kDistanceBase[distanceSymbol] + extra;
        // The whole output is the window, so a distance may reach back to the first byte written
        // and no further.
        if (distance > m_produced) return Status::Damaged;
        if (length > out.size() - m_produced) return Status::TooLong;
        // Byte by byte: a copy may overlap what it writes.
        for (std::size_t i = 0; i < length; ++i, ++m_produced) out[m_produced] = out[m_produced - distance];
    }
}

Inflater::Status Inflater::dynamicTables(Huffman& lengths, Huffman& distances) {
    std::uint32_t literalCount = 0;
    std::uint32_t distanceCount = 0;
    std::uint32_t codeLengthCount = 0;
    if (!bits(5, literalCount) || !bits(5, distanceCount) || !bits(4, codeLengthCount)) return Status::EndsEarly;
    // The five-bit fields allow up to 288 literal and 32 distance codes; more than deflate defines
    // is Damaged.
    literalCount += 257;
    distanceCount += 1;
    codeLengthCount += 4;
    if (literalCount > kLengthCodes || distanceCount > kDistanceCodes) return Status::Damaged;

    std::uint8_t codeLengths[kLengthCodes + kDistanceCodes] = {};
    for (std::uint32_t i = 0; i < codeLengthCount; ++i) {
        std::uint32_t length = 0;
        if (!bits(3, length)) return Status::EndsEarly;
        codeLengths[kCodeLengthOrder[i]] = static_cast<std::uint8_t>(length);
    }
    Huffman codeLengthCode;
    // A code-length code with free or oversubscribed codes is refused.
    if (codeLengthCode.build(codeLengths, 19) != 0) return Status::Damaged;

    const std::uint32_t total = literalCount + distanceCount;
    std::memset(codeLengths, 0, sizeof codeLengths);
    for (std::uint32_t index = 0; index < total;) {
        int symbol = 0;
        if (!decode(codeLengthCode, symbol)) return m_inputEnded ? Status::EndsEarly : Status::Damaged;
        if (symbol < 16) {
            codeLengths[index++] = static_cast<std::uint8_t>(symbol);
            continue;
        }
        std::uint8_t repeated = 0;
        std::uint32_t times = 0;
        if (symbol == 16) {
            // 16 repeats the previous length 3 to 6 times; 17 and 18 write zeros, 3 to 10 and 11
            // to 138 times.
            if (index == 0) return Status::Damaged;  // nothing to repeat
            repeated = codeLengths[index - 1];
            if (!bits(2, times)) return Status::EndsEarly;
            times += 3;
        } else if (symbol == 17) {
            if (!bits(3, times)) return Status::EndsEarly;
            times += 3;
        } else {
            if (!bits(7, times)) return Status::EndsEarly;
            times += 11;
        }
        // Literal and distance lengths share one array, so a run may cross from one into the other
        // but not go past both.
        if (index + times > total) return Status::Damaged;
        while (times-- > 0) codeLengths[index++] = repeated;
    }
    // Every block ends with its end code.
    if (codeLengths[kEndOfBlock] == 0) return Status::Damaged;
    // An incomplete code is allowed only as a single code of one bit.
    const int literalLeft = lengths.build(codeLengths, static_cast<int>(literalCount));
    // A positive result is accepted only when every used symbol has length 1, which with room left
    // means exactly one code.
    if (literalLeft < 0 ||
        (literalLeft > 0 && literalCount != static_cast<std::uint32_t>(lengths.count[0] + lengths.count[1])))
        return Status::Damaged;
    // The distance lengths follow the literal ones in the same array.
    const int distanceLeft = distances.build(codeLengths + literalCount, static_cast<int>(distanceCount));
    if (distanceLeft < 0 ||
        (distanceLeft > 0 && distanceCount != static_cast<std::uint32_t>(distances.count[0] + distances.count[1])))
        return Status::Damaged;
    return Status::Done;
}

Inflater::Status Inflater::inflate(std::string& out) {
    m_produced = 0;
    for (;;) {
        std::uint32_t last = 0;
        std::uint32_t type = 0;
        // A type of 3 matches no branch and leaves the status Damaged.
        if (!bits(1, last) || !bits(2, type)) return Status::EndsEarly;
        Status status = Status::Damaged;
        if (type == 0) {
            status = storedBlock(out);
        } else if (type == 1) {
            std::uint8_t codeLengths[kFixedLengthCodes];
            // The fixed literal/length code uses 8 bits for 0–143, 9 for 144–255, 7 for 256–279
            // and 8 for 280–287; all 30 distances take 5 bits.
            std::memset(codeLengths, 8, 144);
            std::memset(codeLengths + 144, 9, 112);
            std::memset(codeLengths + 256, 7, 24);
            std::memset(codeLengths + 280, 8, 8);
            Huffman lengths;
            lengths.build(codeLengths, kFixedLengthCodes);
            std::memset(codeLengths, 5, kDistanceCodes);
            Huffman distances;
            distances.build(codeLengths, kDistanceCodes);
            status = codedBlock(out, lengths, distances);
        } else if (type == 2) {
            Huffman lengths;
            Huffman distances;
            status = dynamicTables(lengths, distances);
            if (status == Status::Done) status = codedBlock(out, lengths, distances);
        }
        if (status != Status::Done) return status;
        if (last) break;
    }
    // Whole bytes still in the bit buffer were pulled but not used, so they are given back; the
    // partly used last byte counts as read.
    m_consumed -= static_cast<std::uint64_t>(m_bitCount / 8);
    // A last block that ends short of the buffer's size gives TooShort, since the size of `out` is
    // the expected size.
    return m_produced == out.size() ? Status::Done : Status::TooShort;
}

}  // namespace tovik
