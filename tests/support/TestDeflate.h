// Deflate for the tests, on every build without a library: one block with the
// fixed codes, literals and back references found greedily (3 to 258 bytes,
// up to 32 KB back), as a real compressor writes them; and the CRC-32 of zip
// entries. What the launcher reads is its own inflater's concern; this only
// has to write valid streams.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tovik::test {

class DeflateBits {
public:
    // `count` bits of `value`, lowest first (extra bits, block headers).
    void put(std::uint32_t value, int count) {
        for (int i = 0; i < count; ++i) bit((value >> i) & 1);
    }
    // A Huffman code of `length` bits, highest first.
    void code(std::uint32_t value, int length) {
        for (int i = length - 1; i >= 0; --i) bit((value >> i) & 1);
    }
    std::string finish() {
        if (m_count) m_out += static_cast<char>(m_byte);
        m_byte = 0;
        m_count = 0;
        return m_out;
    }

private:
    void bit(std::uint32_t b) {
        m_byte |= static_cast<std::uint8_t>(b << m_count);
        if (++m_count == 8) {
            m_out += static_cast<char>(m_byte);
            m_byte = 0;
            m_count = 0;
        }
    }
    std::string m_out;
    std::uint8_t m_byte = 0;
    int m_count = 0;
};

// The fixed code of a literal/length symbol.
inline void putFixedSymbol(DeflateBits& out, int symbol) {
    if (symbol < 144) out.code(0x30 + symbol, 8);
    else if (symbol < 256) out.code(0x190 + symbol - 144, 9);
    else if (symbol < 280) out.code(symbol - 256, 7);
    else out.code(0xC0 + symbol - 280, 8);
}

inline void putMatch(DeflateBits& out, std::size_t length, std::size_t distance) {
    static const int kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                        31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const int kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                         2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    static const int kDistanceBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                          33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                          1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    static const int kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                           6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
    int l = 28;
    while (kLengthBase[l] > static_cast<int>(length)) --l;
    putFixedSymbol(out, 257 + l);
    out.put(static_cast<std::uint32_t>(length - kLengthBase[l]), kLengthExtra[l]);
    int d = 29;
    while (kDistanceBase[d] > static_cast<int>(distance)) --d;
    out.code(static_cast<std::uint32_t>(d), 5);
    out.put(static_cast<std::uint32_t>(distance - kDistanceBase[d]), kDistanceExtra[d]);
}

// Raw deflate (no zlib header), as zip entries hold it.
inline std::string deflateRaw(const std::string& data) {
    DeflateBits out;
    out.put(1, 1);  // the last block
    out.put(1, 2);  // fixed codes
    // The latest position of each 3-byte sequence, and the one before each position.
    std::vector<long> head(1 << 15, -1);
    std::vector<long> previous(data.size(), -1);
    auto hash = [&](std::size_t at) {
        const auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(data[i])); };
        return ((b(at) << 10) ^ (b(at + 1) << 5) ^ b(at + 2)) & 0x7FFF;
    };
    auto remember = [&](std::size_t at) {
        if (at + 3 > data.size()) return;
        const std::uint32_t h = hash(at);
        previous[at] = head[h];
        head[h] = static_cast<long>(at);
    };
    std::size_t at = 0;
    while (at < data.size()) {
        std::size_t bestLength = 0;
        std::size_t bestDistance = 0;
        if (at + 3 <= data.size()) {
            int tries = 64;
            for (long candidate = head[hash(at)]; candidate >= 0 && tries-- > 0; candidate = previous[candidate]) {
                const std::size_t distance = at - static_cast<std::size_t>(candidate);
                if (distance > 32768) break;
                std::size_t length = 0;
                while (length < 258 && at + length < data.size() && data[candidate + length] == data[at + length])
                    ++length;
                if (length > bestLength) {
                    bestLength = length;
                    bestDistance = distance;
                }
            }
        }
        if (bestLength >= 3) {
            putMatch(out, bestLength, bestDistance);
            for (std::size_t i = 0; i < bestLength; ++i) remember(at + i);
            at += bestLength;
        } else {
            putFixedSymbol(out, static_cast<unsigned char>(data[at]));
            remember(at);
            ++at;
        }
    }
    putFixedSymbol(out, 256);
    return out.finish();
}

inline std::uint32_t crcOf(const std::string& data) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (char c : data) {
        crc ^= static_cast<unsigned char>(c);
        for (int i = 0; i < 8; ++i) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

}  // namespace tovik::test
