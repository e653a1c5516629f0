// Any bytes as raw deflate data, inflated by the launcher's inflater and by
// zlib: neither may crash, and they must agree. The first two bytes give the
// expected size (up to 64 KB); the rest is the compressed data, handed over in
// pieces of a size the third byte gives.
#include <zlib.h>

#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "jar/Inflater.h"

using namespace tovik;

namespace {

// zlib's answer: true, with the output, when the stream ends after exactly
// `size` bytes of output.
bool zlibInflate(const std::string& compressed, std::size_t size, std::string& out) {
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return false;
    out.assign(size + 1, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = inflate(&stream, Z_FINISH);
    const std::size_t produced = stream.total_out;
    inflateEnd(&stream);
    out.resize(produced);
    return status == Z_STREAM_END && produced == size;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const std::size_t expected = static_cast<std::size_t>(data[0]) | static_cast<std::size_t>(data[1]) << 8;
    const std::size_t pieceSize = 1 + data[2];
    const std::string compressed(reinterpret_cast<const char*>(data + 3), size - 3);

    std::size_t at = 0;
    Inflater inflater([&](std::string& piece) {
        if (at >= compressed.size()) return false;
        piece = compressed.substr(at, pieceSize);
        at += piece.size();
        return true;
    });
    std::string ours(expected, '\0');
    const bool oursDone = inflater.inflate(ours) == Inflater::Status::Done;
    if (ours.size() != expected) fuzz::finding("the output changed its size", L"");

    std::string theirs;
    const bool theirsDone = zlibInflate(compressed, expected, theirs);
    // Both follow deflate's rules (an incomplete code only as a single code
    // of one bit), so they accept the same streams and give the same bytes.
    if (oursDone != theirsDone)
        fuzz::finding(oursDone ? "inflated what zlib refuses" : "refused what zlib inflates", L"");
    if (oursDone && ours != theirs) fuzz::finding("inflated other bytes than zlib", L"");
    return 0;
}
