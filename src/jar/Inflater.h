// Raw deflate data (the format zip entries hold) inflated into a buffer of
// the size the zip directory gives. The compressed data is pulled in pieces
// from its source; every code, length and distance is checked, so damaged or
// hostile data ends in a status, never in a crash, a read outside the output
// or a loop without end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace tovik {

class Inflater {
public:
    enum class Status {
        Done,          // the last block ended with exactly the expected size
        EndsEarly,     // the compressed data ended inside a block
        Damaged,       // a code, block type, length or distance that deflate cannot hold
        TooLong,       // the data inflates to more than the expected size
        TooShort,      // the last block ended before the expected size
    };

    // Gives the next piece of compressed data in `piece`; false when there is
    // no more.
    using Source = std::function<bool(std::string& piece)>;

    explicit Inflater(Source source) : m_source(std::move(source)) {}
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Inflates the whole stream into `out`, which holds the expected size and
    // is filled from its start. Once only.
    Status inflate(std::string& out);

    // The size of the deflated stream read, in whole bytes, once Done.
    std::uint64_t bytesRead() const { return m_consumed; }

private:
    struct Huffman;

    bool needBits(int count);
    bool bits(int count, std::uint32_t& value);
    Status storedBlock(std::string& out);
    Status codedBlock(std::string& out, const Huffman& lengths, const Huffman& distances);
    Status dynamicTables(Huffman& lengths, Huffman& distances);
    // The next symbol of the code; false when the input ends or no code matches.
    bool decode(const Huffman& code, int& symbol);

    Source m_source;
    std::string m_piece;
    std::size_t m_at = 0;
    std::uint64_t m_consumed = 0;
    std::uint64_t m_bitBuffer = 0;
    int m_bitCount = 0;
    bool m_inputEnded = false;
    std::size_t m_produced = 0;
};

}  // namespace tovik
