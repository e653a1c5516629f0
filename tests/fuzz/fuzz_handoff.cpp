// The single instance's message reader over any bytes, as a peer could send
// them: the header never lets a length beyond the limit through, and every
// payload that reads is written back to the same bytes and reads the same
// again.
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "instance/HandOffMessage.h"

using namespace tovik;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::uint32_t announced = 0;
    if (bytes.size() >= kHandOffHeaderBytes && readHandOffHeader(bytes.substr(0, kHandOffHeaderBytes), announced) &&
        (announced > kMaxHandOffPayload || announced < 4))
        fuzz::finding("a header announced a length beyond the limit", fuzz::latin1(data, kHandOffHeaderBytes));

    // The payload after a header, or the bytes themselves.
    const std::string_view payload = bytes.size() >= kHandOffHeaderBytes && bytes.substr(0, 4) == "TVK1"
                                         ? bytes.substr(kHandOffHeaderBytes)
                                         : bytes;
    HandOff handOff;
    if (!decodeHandOffPayload(payload, handOff)) return 0;
    std::string message;
    if (!encodeHandOff(handOff, message)) fuzz::finding("a payload that was read cannot be written", fuzz::latin1(data, size));
    std::uint32_t length = 0;
    if (!readHandOffHeader(std::string_view(message).substr(0, kHandOffHeaderBytes), length) ||
        length != message.size() - kHandOffHeaderBytes)
        fuzz::finding("a written header does not read back", fuzz::latin1(data, size));
    HandOff again;
    if (!decodeHandOffPayload(std::string_view(message).substr(kHandOffHeaderBytes), again) ||
        again.workingDirectory != handOff.workingDirectory || again.arguments != handOff.arguments)
        fuzz::finding("a hand-off does not read back the same", fuzz::latin1(data, size));
    return 0;
}
