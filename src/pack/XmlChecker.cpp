/*
 * Checks a manifest's XML for well-formedness with a single-pass parser that moves one position,
 * m_pos, through the text. document() runs the steps in order: a scan of every byte for characters
 * XML forbids, the optional declaration, comments and processing instructions, the root element
 * with all it holds, then more comments and instructions up to the end. Each step returns false
 * after recording a message and a byte position through failAt(); problem() turns that position
 * into a line number. check() hands out the root's name only when the whole document passes.
 */
#include "pack/XmlChecker.h"

#include <algorithm>
#include <cstdint>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/Utf8Text.h"

namespace tovik::pack {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
// Any byte of a non-ASCII character counts as a letter of a name: manifests
// use ASCII names, and the text is known to be UTF-8.
bool isNameStart(char c) { return isAsciiLetter(c) || c == '_' || c == ':' || static_cast<unsigned char>(c) >= 0x80; }
bool isNameChar(char c) { return isNameStart(c) || isDigit(c) || c == '-' || c == '.'; }

// XML's allowed characters: tab, line feed, carriage return and the Unicode ranges without
// surrogates, U+FFFE and U+FFFF.
bool isXmlChar(std::uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// A name in a message, shortened when it is long.
std::wstring shown(std::string_view name) {
    // A name of 45 bytes shows its first 40 bytes followed by "...".
    constexpr std::size_t kLongest = 40;
    return name.size() > kLongest ? wideFromUtf8(name.substr(0, kLongest)) + L"..." : wideFromUtf8(name);
}

class Parser {
public:
    explicit Parser(std::string_view text) : m_text(text) {}

    bool document() {
        // The character scan covers the whole text first, so a forbidden character anywhere is
        // reported before any structural problem.
        if (!characters() || !declaration() || !miscellany()) return false;
        if (atEnd()) return fail(L"it has no root element");
        if (at("<!DOCTYPE")) return fail(L"it has a document type declaration, which a manifest may not have");
        if (!at("<")) return fail(L"there is text before the root element");
        if (!elements()) return false;
        if (!miscellany()) return false;
        if (atEnd()) return true;
        // A '<' followed by a name start is a start tag, so the message names a second root;
        // anything else left over, such as text or a stray end tag, gets the general message.
        if (at("<") && !at("</") && !at("<!") && m_pos + 1 < m_text.size() && isNameStart(m_text[m_pos + 1]))
            return fail(L"there is a second root element after <" + shown(m_root) + L">");
        return fail(L"there is more than comments after the root element <" + shown(m_root) + L">");
    }

    XmlChecker::Problem problem() const {
        const std::size_t at = std::min(m_failAt, m_text.size());
        return {1 + static_cast<std::size_t>(std::count(m_text.begin(), m_text.begin() + at, '\n')), m_what};
    }
    // A view into the checked text, usable only as long as that text lives.
    const std::string_view& root() const { return m_root; }

private:
    bool atEnd() const { return m_pos >= m_text.size(); }
    // When fewer than s.size() bytes remain, substr yields a shorter piece, so the match fails.
    bool at(std::string_view s) const { return m_text.substr(m_pos, s.size()) == s; }
    bool fail(std::wstring what) { return failAt(m_pos, std::move(what)); }
    bool failAt(std::size_t pos, std::wstring what) {
        m_failAt = pos;
        m_what = std::move(what);
        return false;
    }
    bool skipBlanks() {
        const std::size_t from = m_pos;
        while (!atEnd() && isBlank(m_text[m_pos])) ++m_pos;
        return m_pos > from;
    }
    // Leaves m_pos unchanged and returns false when no name begins here; otherwise `out` views the
    // name within the text.
    bool name(std::string_view& out) {
        if (atEnd() || !isNameStart(m_text[m_pos])) return false;
        const std::size_t begin = m_pos;
        while (!atEnd() && isNameChar(m_text[m_pos])) ++m_pos;
        out = m_text.substr(begin, m_pos - begin);
        return true;
    }

    // No control character but tab, line feed and carriage return, and
    // neither U+FFFE nor U+FFFF.
    bool characters() {
        for (std::size_t i = 0; i < m_text.size(); ++i) {
            const auto c = static_cast<unsigned char>(m_text[i]);
            const bool control = c < 0x20 && c != '\t' && c != '\n' && c != '\r';
            // UTF-8 encodes U+FFFE and U+FFFF as EF BF BE and EF BF BF; a one-byte substr is empty
            // near the end, so a short tail never matches.
            const bool noCharacter = c == 0xEF && m_text.substr(i + 1, 1) == "\xBF" &&
                                     (m_text.substr(i + 2, 1) == "\xBE" || m_text.substr(i + 2, 1) == "\xBF");
            if (control || c == 0x7F || noCharacter) {
                // For those two, the third byte decides: BF adds 1 to give U+FFFF. Four hex digits
                // follow, so a vertical tab shows as U+000B.
                const unsigned code = noCharacter ? 0xFFFEu + (m_text[i + 2] == '\xBF') : unsigned{c};
                std::wstring shownCode = L"U+";
                for (int shift = 12; shift >= 0; shift -= 4) shownCode += L"0123456789ABCDEF"[(code >> shift) & 0xF];
                return failAt(i, L"it holds the character " + shownCode + L", which XML does not allow");
            }
        }
        return true;
    }

    // <?xml version="1.x" encoding="..." standalone="yes|no"?>, only at the very start.
    bool declaration() {
        // Only "<?xml" at offset 0 followed by a blank or "?>" is a declaration;
        // "<?xml-stylesheet" is left to miscellany() as a processing instruction.
        if (!(at("<?xml") && m_text.size() > 5 && (isBlank(m_text[5]) || m_text.substr(5, 2) == "?>"))) return true;
        m_pos = 5;
        static const char* const kOrder[] = {"version", "encoding", "standalone"};
        std::size_t next = 0;
        for (;;) {
            const bool blank = skipBlanks();
            if (at("?>")) break;
            std::string_view key;
            // Each pseudo-attribute needs a blank before it, so "version='1.0'encoding" fails
            // here.
            if (!blank || !name(key)) return fail(L"the XML declaration is malformed");
            std::size_t index = next;
            while (index < 3 && key != kOrder[index]) ++index;
            if (index == 3) return fail(L"the XML declaration holds \"" + shown(key) +
                            L"\" where only version, encoding and standalone may stand, in that order");
            // Skipping ahead is allowed except from the start: encoding may be left out, version
            // may not.
            if (index != next && next == 0) return fail(L"the XML declaration does not begin with its version");
            next = index + 1;
            std::string_view value;
            if (!pseudoAttributeValue(value)) return fail(L"the XML declaration's " + shown(key) + L" has no quoted value");
            // version must be "1." and at least one digit; encoding a letter, then letters,
            // digits, '.', '_' or '-'; standalone "yes" or "no".
            const bool valid =
                index == 0   ? value.size() >= 3 && value.substr(0, 2) == "1." &&
                                 std::all_of(value.begin() + 2, value.end(), isDigit)
                : index == 1 ? !value.empty() && isAsciiLetter(value[0]) &&
                                   std::all_of(value.begin(), value.end(),
                                               [](char c) { return isAsciiLetter(c) || isDigit(c) || c == '.' || c == '_' || c == '-'; })
                             : value == "yes" || value == "no";
            if (!valid) return fail(L"the XML declaration's " + shown(key) + L" \"" + shown(value) + L"\" is not valid");
        }
        // Reached for "<?xml?>" or "<?xml ?>", which hold no pseudo-attribute.
        if (next == 0) return fail(L"the XML declaration has no version");
        m_pos += 2;
        return true;
    }
    bool pseudoAttributeValue(std::string_view& value) {
        skipBlanks();
        if (!at("=")) return false;
        ++m_pos;
        skipBlanks();
        if (atEnd() || (m_text[m_pos] != '"' && m_text[m_pos] != '\'')) return false;
        // The value ends at the next quote of the same kind, so a double-quoted value may hold a
        // single quote.
        const std::size_t close = m_text.find(m_text[m_pos], m_pos + 1);
        if (close == std::string_view::npos) return false;
        value = m_text.substr(m_pos + 1, close - m_pos - 1);
        m_pos = close + 1;
        return true;
    }

    // Blanks, comments and processing instructions, before and after the root.
    bool miscellany() {
        for (;;) {
            skipBlanks();
            if (at("<!--")) {
                if (!comment()) return false;
            } else if (at("<?")) {
                if (!processingInstruction()) return false;
            } else {
                return true;
            }
        }
    }

    bool comment() {
        const std::size_t start = m_pos;
        // The first "--" after "<!--" must begin "-->", so "<!-- a -- b -->" fails at the inner
        // dashes.
        const std::size_t dashes = m_text.find("--", m_pos + 4);
        if (dashes == std::string_view::npos) return failAt(start, L"a comment is not closed");
        if (m_text.substr(dashes, 3) != "-->") return failAt(dashes, L"a comment holds \"--\", which XML does not allow");
        m_pos = dashes + 3;
        return true;
    }

    bool processingInstruction() {
        const std::size_t start = m_pos;
        m_pos += 2;
        std::string_view target;
        if (!name(target)) return fail(L"a processing instruction has no name");
        std::string lower(target);
        // Lowercases ASCII only, so targets xml, XML and Xml are all refused as a misplaced
        // declaration.
        std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
        if (lower == "xml") return failAt(start, L"an XML declaration stands elsewhere than at the start");
        // The target must be followed directly by "?>" or by blanks: "<?pi?>" and "<?pi data?>"
        // pass, "<?pi!?>" fails.
        if (!at("?>") && !skipBlanks()) return fail(L"the processing instruction <?" + shown(target) + L" is malformed");
        const std::size_t close = m_text.find("?>", m_pos);
        if (close == std::string_view::npos) return failAt(start, L"the processing instruction <?" + shown(target) + L" is not closed");
        m_pos = close + 2;
        return true;
    }

    bool cdata() {
        // The search starts after the nine bytes of "<![CDATA[", and the content in between is not
        // examined.
        const std::size_t close = m_text.find("]]>", m_pos + 9);
        if (close == std::string_view::npos) return fail(L"a CDATA section is not closed");
        m_pos = close + 3;
        return true;
    }

    // &name; of the five predefined entities, &#decimal; or &#xhex; of a character XML allows.
    bool reference() {
        const std::size_t start = m_pos++;
        if (at("#")) {
            ++m_pos;
            const bool hex = at("x");
            if (hex) ++m_pos;
            std::uint32_t value = 0;
            std::size_t digits = 0;
            for (; !atEnd(); ++m_pos, ++digits) {
                const char c = m_text[m_pos];
                const int digit = isDigit(c)                           ? c - '0'
                                  : hex && c >= 'a' && c <= 'f'       ? c - 'a' + 10
                                  : hex && c >= 'A' && c <= 'F'       ? c - 'A' + 10
                                                                      : -1;
                if (digit < 0) break;
                // Clamping at 0x110000, one past the last code point, keeps long digit runs from
                // wrapping while still failing isXmlChar.
                value = std::min<std::uint32_t>(value * (hex ? 16 : 10) + digit, 0x110000);
            }
            // "&#;" and "&#x;" have no digits and fail here, reported at the '&'.
            if (digits == 0 || !at(";")) return failAt(start, L"a character reference is malformed");
            ++m_pos;
            if (!isXmlChar(value)) return failAt(start, L"a character reference names a character XML does not allow");
            return true;
        }
        std::string_view entity;
        if (!name(entity) || !at(";")) return failAt(start, L"an \"&\" begins no reference (write &amp;)");
        ++m_pos;
        if (entity != "amp" && entity != "lt" && entity != "gt" && entity != "quot" && entity != "apos")
            return failAt(start, L"the entity &" + shown(entity) + L"; is not defined");
        return true;
    }

    // A start tag at '<': its name, its attributes, and whether it closes itself.
    bool startTag(std::string_view& element, bool& empty) {
        const std::size_t start = m_pos++;
        if (!name(element)) return failAt(start, L"a \"<\" begins no tag (write &lt;)");
        // Keys are views into the text, so duplicates are found by exact bytes; "a:x" and "x"
        // count as different attributes.
        std::unordered_set<std::string_view> seen;
        for (;;) {
            const bool blank = skipBlanks();
            if (atEnd()) return failAt(start, L"the tag <" + shown(element) + L"> is not closed");
            if (at("/>") || at(">")) {
                empty = at("/>");
                m_pos += empty ? 2 : 1;
                return true;
            }
            std::string_view attribute;
            // An attribute needs a blank before it: <a x='1'y='2'> fails here.
            if (!blank || !name(attribute))
                return fail(L"the tag <" + shown(element) + L"> holds something that is no attribute");
            const std::wstring what = L"the attribute " + shown(attribute) + L" of <" + shown(element) + L">";
            if (!seen.insert(attribute).second) return fail(what + L" appears twice");
            skipBlanks();
            if (!at("=")) return fail(what + L" has no value");
            ++m_pos;
            skipBlanks();
            if (atEnd() || (m_text[m_pos] != '"' && m_text[m_pos] != '\'')) return fail(what + L" has no quoted value");
            const char quote = m_text[m_pos++];
            for (;;) {
                // An unclosed value is reported at the tag's '<', where it began.
                if (atEnd()) return failAt(start, what + L" has a value that is not closed");
                const char c = m_text[m_pos];
                if (c == quote) break;
                // References in a value are checked as in text; any other byte, a quote of the
                // other kind included, is passed over.
                if (c == '<') return fail(what + L" has a \"<\" in its value (write &lt;)");
                if (c == '&') {
                    if (!reference()) return false;
                } else {
                    ++m_pos;
                }
            }
            ++m_pos;
        }
    }

    // The root element and all within it.
    bool elements() {
        // Each open element keeps its name and the position of its '<', which the message for an
        // unclosed element points at.
        struct Open {
            std::string_view name;
            std::size_t start;
        };
        std::vector<Open> open;
        const std::size_t rootStart = m_pos;
        bool empty = false;
        if (!startTag(m_root, empty)) return false;
        // A self-closing root leaves the stack empty, so the loop is skipped and elements()
        // returns at once.
        if (!empty) open.push_back({m_root, rootStart});
        while (!open.empty()) {
            if (atEnd()) return failAt(open.back().start, L"the element <" + shown(open.back().name) + L"> is not closed");
            const char c = m_text[m_pos];
            if (c == '&') {
                if (!reference()) return false;
            } else if (c != '<') {
                // Text is walked byte by byte; of its content only "]]>" is refused, since it may
                // only end a CDATA section.
                if (at("]]>")) return fail(L"there is \"]]>\" in text (write ]]&gt;)");
                ++m_pos;
            } else if (at("</")) {
                const std::size_t start = m_pos;
                m_pos += 2;
                std::string_view closing;
                if (!name(closing)) return failAt(start, L"an end tag has no name");
                skipBlanks();
                if (!at(">")) return failAt(start, L"the end tag </" + shown(closing) + L"> is malformed");
                ++m_pos;
                // An end tag must match the innermost open element exactly: "<a><b></a>" fails at
                // "</a>", naming <b>.
                if (closing != open.back().name)
                    return failAt(start, L"the end tag </" + shown(closing) + L"> does not close <" + shown(open.back().name) + L">");
                open.pop_back();
            } else if (at("<!--")) {
                if (!comment()) return false;
            } else if (at("<![CDATA[")) {
                if (!cdata()) return false;
            } else if (at("<?")) {
                if (!processingInstruction()) return false;
            } else if (at("<!")) {
                return fail(L"a \"<!\" begins neither a comment nor a CDATA section");
            } else {
                const std::size_t start = m_pos;
                std::string_view element;
                if (!startTag(element, empty)) return false;
                if (!empty) open.push_back({element, start});
            }
        }
        return true;
    }

    // The text is viewed, not copied; m_pos is the next byte to read.
    std::string_view m_text;
    std::size_t m_pos = 0;
    // m_failAt and m_what are set only by failAt() and mean something only after a step returned
    // false.
    std::size_t m_failAt = 0;
    std::wstring m_what;
    std::string_view m_root;
};

}  // namespace

XmlChecker::Problem XmlChecker::check(std::string_view xml, std::string* rootName) {
    Parser parser(xml);
    if (!parser.document()) return parser.problem();
    if (rootName) *rootName = std::string(parser.root());
    return {};
}

}  // namespace tovik::pack
