/*
 * Reads configuration text without depending on the locale: trimming works on views and the
 * in-place forms cut the string by the view's offset, numbers are scanned by hand, case folding
 * touches only ASCII letters, and JVM sizes are checked for 64-bit overflow at each step.
 */
#include "base/TextReaders.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace tovik {
namespace {

// Only blank, tab and line feed are trimmed; a carriage return or other white space stays.
bool isTrimmed(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n'; }
bool isDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }
// The white space that formatted stream extraction skips in the classic locale.
bool isSpace(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }

}  // namespace

std::wstring_view trimmedRight(std::wstring_view text) {
    while (!text.empty() && isTrimmed(text.back())) text.remove_suffix(1);
    return text;
}

std::wstring_view trimmed(std::wstring_view text) {
    text = trimmedRight(text);
    while (!text.empty() && isTrimmed(text.front())) text.remove_prefix(1);
    return text;
}

std::wstring& trimRight(std::wstring& text) {
    // The view's length is exactly where the trailing characters begin.
    text.erase(trimmedRight(text).size());
    return text;
}

std::wstring& trim(std::wstring& text) {
    const std::wstring_view kept = trimmed(text);
    // The view points into the string, so its offset from the data is the count of leading
    // characters; the tail is erased first so that offset still holds for the head.
    const std::size_t begin = static_cast<std::size_t>(kept.data() - text.data());
    text.erase(begin + kept.size());
    text.erase(0, begin);
    return text;
}

bool toBool(const std::wstring& text) {
    std::wstring copy = text;
    trim(copy);
    // Only the first character counts after trimming: "yes", "True" and "t" are true; empty text
    // is false.
    if (copy.empty()) return false;
    wchar_t c = copy[0];
    return c == L'T' || c == L't' || c == L'Y' || c == L'y';
}

double toDouble(const std::wstring& text) {
    // Collect the longest prefix of the form [sign] digits [. digits] [e [sign] digits]
    // as ASCII and convert it; this is independent of the user's locale.
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    std::string number;
    // A sign is copied but counts for nothing alone: "+" or "-x" gives -1.
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) number += static_cast<char>(text[i++]);
    std::size_t digits = 0;
    while (i < text.size() && isDigit(text[i])) { number += static_cast<char>(text[i++]); ++digits; }
    if (i < text.size() && text[i] == L'.') {
        number += '.';
        ++i;
        while (i < text.size() && isDigit(text[i])) { number += static_cast<char>(text[i++]); ++digits; }
    }
    // Digits on either side of the point count, so ".5" and "5." are numbers while "." alone is
    // not.
    if (digits == 0) return -1;
    if (i < text.size() && (text[i] == L'e' || text[i] == L'E')) {
        // Stream extraction takes the exponent marker and its sign into the
        // field; a field that then ends without exponent digits is no number.
        number += 'e';
        ++i;
        if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) number += static_cast<char>(text[i++]);
        std::size_t expDigits = 0;
        while (i < text.size() && isDigit(text[i])) { number += static_cast<char>(text[i++]); ++expDigits; }
        // So "2e" and "2e+" give -1 rather than 2.
        if (expDigits == 0) return -1;
    }
    // `number` is plain ASCII in the form above; the launcher never changes the
    // C locale, so strtod reads "." as the decimal point. A value beyond the
    // range of a double fails extraction as well.
    const double value = std::strtod(number.c_str(), nullptr);
    // An overflowing value comes back from strtod as infinity and is reported as -1 like text
    // without a number.
    return std::isinf(value) ? -1 : value;
}

std::int32_t toInt32(const std::wstring& text) {
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    bool negative = false;
    // With no digits after it, the sign leaves the value at 0, so "-" gives 0.
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
    long long value = 0;
    // The value stops growing at 2^31, so long digit runs cannot overflow; that is the magnitude
    // of the smallest int32, so "-2147483648" comes back exactly and "99999999999" clamps to
    // 2147483647.
    const long long limit = 2147483648LL;
    for (; i < text.size() && isDigit(text[i]); ++i) {
        value = value * 10 + (text[i] - L'0');
        if (value > limit) value = limit;
    }
    if (negative) return static_cast<std::int32_t>(-value);
    return value > std::numeric_limits<std::int32_t>::max() ? std::numeric_limits<std::int32_t>::max()
                                                            : static_cast<std::int32_t>(value);
}

std::wstring toLowerAscii(std::wstring text) {
    for (wchar_t& c : text)
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    return text;
}

std::wstring toUpperAscii(std::wstring text) {
    for (wchar_t& c : text)
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    return text;
}

// Bytes outside A to Z, including non-ASCII ones, must match exactly.
bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

bool startsWith(std::wstring_view text, std::wstring_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool startsWith(std::string_view bytes, std::string_view prefix) {
    return bytes.size() >= prefix.size() && bytes.compare(0, prefix.size(), prefix) == 0;
}

bool endsWith(std::wstring_view text, std::wstring_view suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool startsWithAny(std::wstring_view text, std::initializer_list<std::wstring_view> prefixes) {
    for (std::wstring_view prefix : prefixes)
        if (startsWith(text, prefix)) return true;
    return false;
}

bool parseJvmSize(std::wstring_view text, std::uint64_t& bytes) {
    std::uint64_t value = 0;
    std::size_t i = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        const std::uint64_t digit = static_cast<std::uint64_t>(text[i] - L'0');
        // value * 10 + digit stays within 64 bits exactly when value is at most (max - digit) /
        // 10, so the test comes before the multiplication; "18446744073709551616" is rejected.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return false;
        value = value * 10 + digit;
    }
    if (i == 0) return false;
    unsigned shift = 0;
    // A unit is accepted only as the single last character: "512m" is 512 << 20 = 536870912 bytes,
    // while "512mb" and "m" are rejected.
    if (i + 1 == text.size()) {
        switch (text[i]) {
            case L'k': case L'K': shift = 10; break;
            case L'm': case L'M': shift = 20; break;
            case L'g': case L'G': shift = 30; break;
            case L't': case L'T': shift = 40; break;
            default: return false;
        }
    } else if (i != text.size()) {
        return false;
    }
    // Rejects a value whose shift would lose bits: 2^25 with "t" would need 65 bits and fails.
    if (shift && value > (std::numeric_limits<std::uint64_t>::max() >> shift)) return false;
    bytes = value << shift;
    return true;
}

}  // namespace tovik
