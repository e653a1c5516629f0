/*
 * Fills a pattern's "{}" places with the arguments in one pass, after reserving room for the
 * pattern and every argument together.
 */
#include "base/TextFormat.h"

namespace tovik {

std::wstring format(std::wstring_view pattern, std::initializer_list<std::wstring_view> arguments) {
    std::size_t length = pattern.size();
    for (std::wstring_view argument : arguments) length += argument.size();
    std::wstring text;
    text.reserve(length);
    const std::wstring_view* next = arguments.begin();
    std::size_t from = 0;
    for (;;) {
        // Each place found takes one argument; "{} of {}" with the single argument "a" gives "a of
        // {}".
        const std::size_t place = pattern.find(L"{}", from);
        if (place == std::wstring_view::npos || next == arguments.end()) break;
        text.append(pattern, from, place - from);
        text.append(*next++);
        from = place + 2;
    }
    text.append(pattern, from, std::wstring_view::npos);
    return text;
}

}  // namespace tovik
