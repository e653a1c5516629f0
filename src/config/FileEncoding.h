// The encodings a ".lap" file is read in, chosen as Java 9 and later choose
// for property resource bundles: UTF-8 when the bytes are well-formed UTF-8,
// otherwise ISO 8859-1 (each byte the character of that code), which is how
// every file was read before UTF-8 was known. A UTF-8 byte-order mark is
// dropped; a UTF-16 byte-order mark (either order) makes the file UTF-16.
#pragma once

#include <string>
#include <string_view>

namespace tovik {

enum class FileEncoding {
    Latin1,       // ISO 8859-1: not well-formed UTF-8, and no UTF-16 byte-order mark
    Utf8,         // well-formed UTF-8 (every ASCII file is)
    Utf8WithBom,  // EF BB BF and well-formed UTF-8 after it
    Utf16LE,      // FF FE, then UTF-16 little-endian
    Utf16BE,      // FE FF, then UTF-16 big-endian
};

// The name the debug log shows: "ISO-8859-1", "UTF-8", "UTF-8 with byte-order
// mark", "UTF-16LE", "UTF-16BE".
const wchar_t* fileEncodingName(FileEncoding encoding);

// True when the bytes are UTF-8 as the standard defines it: no overlong form,
// no encoded surrogate, nothing beyond U+10FFFF, no sequence cut short.
bool isWellFormedUtf8(std::string_view bytes);

// The encoding in which `bytes` are read.
FileEncoding detectFileEncoding(std::string_view bytes);

// The text of `bytes` in `encoding`, without the byte-order mark, in the
// conventions of wide text: UTF-16 code units where wchar_t has 16 bits (a
// character beyond U+FFFF is two), code points where it has 32. In UTF-16 a
// surrogate without its partner, and a last odd byte, become U+FFFD.
std::wstring decodeFileText(std::string_view bytes, FileEncoding encoding);

}  // namespace tovik
