#include "pack/Utf16Text.h"

#include "config/FileEncoding.h"

namespace tovik::pack {

std::wstring wideFromUtf16(std::string_view bytes) {
    // The configuration reader's decoder, which takes the text after its
    // byte-order mark.
    std::string marked("\xFF\xFE", 2);
    marked.append(bytes);
    return decodeFileText(marked, FileEncoding::Utf16LE);
}

}  // namespace tovik::pack
