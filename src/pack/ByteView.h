// Reads of little-endian numbers and byte ranges from a file that anyone may
// have made. Every read is checked against the bytes; one outside them is
// refused with a LauncherError that says what the file is not and which part
// lies beyond its end, never read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tovik::pack {

class ByteView {
public:
    // `refusal` begins every message ("app.exe is not a Windows program");
    // `whole` names the bytes in it ("the file", "the resource section").
    ByteView(std::string_view bytes, std::wstring refusal, std::wstring whole = L"the file");

    std::size_t size() const { return m_bytes.size(); }
    std::string_view bytes() const { return m_bytes; }
    bool contains(std::uint64_t offset, std::uint64_t count) const;

    // Throws unless `count` bytes from `offset` lie inside; `part` names them.
    void require(std::uint64_t offset, std::uint64_t count, const std::wstring& part) const;
    std::uint8_t u8(std::uint64_t offset, const std::wstring& part) const;
    std::uint16_t u16(std::uint64_t offset, const std::wstring& part) const;
    std::uint32_t u32(std::uint64_t offset, const std::wstring& part) const;
    std::string_view slice(std::uint64_t offset, std::uint64_t count, const std::wstring& part) const;
    // The same bytes under another name, for the messages about a part of them.
    ByteView sub(std::uint64_t offset, std::uint64_t count, const std::wstring& part) const;

    // Throws the refusal with a reason of its own.
    [[noreturn]] void refuse(const std::wstring& reason) const;
    const std::wstring& refusal() const { return m_refusal; }

private:
    std::string_view m_bytes;
    std::wstring m_refusal;
    std::wstring m_whole;
};

}  // namespace tovik::pack
