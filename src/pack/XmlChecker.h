// Whether UTF-8 text is a well-formed XML document, as far as a program's
// manifest needs: the XML declaration, elements and attributes, comments,
// processing instructions, CDATA sections, and character and entity
// references. Namespace prefixes are part of names (a name may hold colons);
// which namespace they stand for is not checked. A document type declaration
// is refused: a manifest has none, and without one only the five predefined
// entities exist. Nesting is followed with a stack, not recursion, so no
// depth of elements exhausts the call stack.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tovik::pack {

class XmlChecker {
public:
    struct Problem {
        std::size_t line = 0;  // 1 for the first line; 0 when there is no problem
        std::wstring what;     // "the end tag </a> does not close <b>"
    };

    // `xml` without byte-order mark and already checked to be UTF-8. The
    // root element's qualified name goes to `rootName` when there is no problem.
    static Problem check(std::string_view xml, std::string* rootName = nullptr);
};

}  // namespace tovik::pack
