// Where a program carries the application's jar: tovik-pack puts the jar's
// bytes after the program's image, unchanged, and records where they begin
// and how long they are in the resource TOVIK_JAR, so that neither the
// launcher nor the tool ever guesses it from the end of the file (where a
// signature may follow the jar).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tovik {

// RT_RCDATA, as the embedded configuration (EmbeddedConfiguration.h).
inline constexpr std::uint16_t kEmbeddedJarType = 10;
inline constexpr const wchar_t* kEmbeddedJarName = L"TOVIK_JAR";

// The record: the marker "TOVIKJAR", the format (1) and a zero, both 32-bit,
// then the jar's offset in the file and its length, both 64-bit; little-endian.
class EmbeddedJar {
public:
    static constexpr std::size_t kRecordSize = 32;
    // The largest jar a program carries: 2 GB less one byte. The zip format
    // without its ZIP64 records reaches no further.
    static constexpr std::uint64_t kMaxLength = 0x7FFFFFFF;

    EmbeddedJar() = default;
    EmbeddedJar(std::uint64_t offset, std::uint64_t length) : m_offset(offset), m_length(length) {}

    std::uint64_t offset() const { return m_offset; }
    std::uint64_t length() const { return m_length; }

    // The record's bytes.
    std::string record() const;
    // Reads a record: false for anything but one of exactly kRecordSize bytes
    // with the marker and format, a length from 1 to kMaxLength and an end
    // that a 64-bit offset reaches.
    static bool read(std::string_view bytes, EmbeddedJar& jar);

private:
    std::uint64_t m_offset = 0;
    std::uint64_t m_length = 0;
};

}  // namespace tovik
