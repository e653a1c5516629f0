// Whole numbers as decimal text. The static Windows programs would otherwise
// carry the C library's whole formatted-printing engine for std::to_wstring
// alone.
#pragma once

#include <string>
#include <type_traits>

namespace tovik::platform {

template <typename Integer>
std::wstring decimalText(Integer value) {
    static_assert(std::is_integral_v<Integer>, "decimalText takes whole numbers");
    using Unsigned = std::make_unsigned_t<Integer>;
    const bool negative = value < 0;
    // Negated as unsigned so that the smallest value of a signed type is exact.
    Unsigned magnitude = negative ? static_cast<Unsigned>(Unsigned(0) - static_cast<Unsigned>(value))
                                  : static_cast<Unsigned>(value);
    wchar_t digits[24];
    wchar_t* end = digits + sizeof digits / sizeof digits[0];
    wchar_t* start = end;
    do {
        *--start = static_cast<wchar_t>(L'0' + magnitude % 10);
        magnitude = static_cast<Unsigned>(magnitude / 10);
    } while (magnitude != 0);
    if (negative) *--start = L'-';
    return std::wstring(start, end);
}

}  // namespace tovik::platform
