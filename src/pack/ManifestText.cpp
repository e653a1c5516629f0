/*
 * Edits a manifest's text in place, keeping every byte it does not change. The constructor refuses
 * text that is not UTF-8, not well-formed XML or not rooted in an assembly element. Later methods
 * scan m_text with Scanner, which finds start and end tags while skipping comments, CDATA and
 * declarations, and describe each element by byte offsets into m_text. setExecutionLevel and
 * setActiveCodePage walk a fixed path of local names down from the root, then either change the
 * last element or add the missing part in one insertion. Each edit shifts the offsets of earlier
 * Elements, so both setters begin again from root().
 */
#include "pack/ManifestText.h"

#include <cstring>
#include <string_view>
#include <utility>

#include "base/LauncherError.h"
#include "base/Utf8Text.h"
#include "config/FileEncoding.h"
#include "pack/XmlChecker.h"

namespace tovik::pack {
namespace {

constexpr const char* kAsmV3 = "urn:schemas-microsoft-com:asm.v3";
constexpr const char* kWindowsSettings2019 = "http://schemas.microsoft.com/SMI/2019/WindowsSettings";
const std::string_view kUtf8Bom("\xEF\xBB\xBF", 3);

// None: no '<' left at or after the position; Other: markup that holds no element.
enum class Kind { None, Start, End, Other };

// begin is the '<' and end the byte after the closing '>'; the name range is set only for Start
// and End.
struct Token {
    Kind kind = Kind::None;
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t nameBegin = 0;
    std::size_t nameEnd = 0;
    bool selfClosing = false;
};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

ManifestText::ManifestText(std::string xml, std::wstring refusal) : m_text(std::move(xml)), m_refusal(std::move(refusal)) {
    std::string_view body(m_text);
    // The mark is skipped for the checks only; m_text keeps it, and later scans simply find the
    // first '<' past it.
    if (body.substr(0, kUtf8Bom.size()) == kUtf8Bom) body.remove_prefix(kUtf8Bom.size());
    if (!isWellFormedUtf8(body)) refuse(L"it is not UTF-8 text");
    // Windows starts no program whose manifest is not well-formed XML with
    // an assembly element as its root; such a text is refused, not edited.
    std::string rootName;
    const XmlChecker::Problem problem = XmlChecker::check(body, &rootName);
    if (!problem.what.empty())
        refuse(L"it is not well-formed XML (line " + std::to_wstring(problem.line) + L": " + problem.what + L")");
    const std::size_t colon = rootName.rfind(':');
    // The root is matched by its local name, so a prefixed root such as <asmv1:assembly> is
    // accepted.
    if (rootName.substr(colon == std::string::npos ? 0 : colon + 1) != "assembly")
        refuse(L"its root element is <" + wideFromUtf8(rootName) + L">, not <assembly>");
}

std::string ManifestText::minimal() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">\n"
           "</assembly>\n";
}

void ManifestText::refuse(const std::wstring& reason) const { throw LauncherError(m_refusal + L": " + reason); }

namespace {

// The next piece of markup at or after `pos`: a start tag, an end tag, or
// something that holds no element (a comment, CDATA, a declaration).
class Scanner {
public:
    // Holds references to the text and the refusal, so each method builds its own Scanner and
    // drops it before editing.
    Scanner(const std::string& text, const std::wstring& refusal) : m_text(text), m_refusal(refusal) {}

    Token next(std::size_t pos) const {
        Token token;
        const std::size_t open = m_text.find('<', pos);
        if (open == std::string::npos) return token;
        token.begin = open;
        // Comments and CDATA are tried before the general "<!" form, which would otherwise end at
        // the first '>' inside them.
        if (skip(token, "<!--", "-->") || skip(token, "<![CDATA[", "]]>") || skip(token, "<?", "?>") ||
            skip(token, "<!", ">"))
            return token;
        const bool endTag = m_text.compare(open, 2, "</") == 0;
        token.kind = endTag ? Kind::End : Kind::Start;
        token.nameBegin = open + (endTag ? 2 : 1);
        // A name ends at a blank, '/' or '>'.
        token.nameEnd = m_text.find_first_of(" \t\r\n/>", token.nameBegin);
        if (token.nameEnd == std::string::npos || token.nameEnd == token.nameBegin) refuse(L"a tag has no name");
        // To the tag's '>', past any '>' in a quoted attribute value.
        char quote = 0;
        std::size_t i = token.nameEnd;
        for (; i < m_text.size(); ++i) {
            const char c = m_text[i];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                break;
            }
        }
        if (i == m_text.size()) refuse(L"a tag is not closed");
        // A start tag is self-closing when the byte before its '>' is '/'.
        token.selfClosing = !endTag && m_text[i - 1] == '/';
        token.end = i + 1;
        return token;
    }

private:
    bool skip(Token& token, const char* opening, const char* closing) const {
        if (m_text.compare(token.begin, std::strlen(opening), opening) != 0) return false;
        const std::size_t close = m_text.find(closing, token.begin + std::strlen(opening));
        if (close == std::string::npos) refuse(L"a comment, CDATA section or declaration is not closed");
        token.kind = Kind::Other;
        // end points past the closing text, e.g. after "-->".
        token.end = close + std::strlen(closing);
        return true;
    }

    [[noreturn]] void refuse(const wchar_t* reason) const { throw LauncherError(m_refusal + L": " + reason); }

    const std::string& m_text;
    const std::wstring& m_refusal;
};

// "asmv3:trustInfo" gives "trustInfo"; a name without a prefix is returned whole.
std::string localName(const std::string& text, std::size_t begin, std::size_t end) {
    std::string name = text.substr(begin, end - begin);
    const std::size_t colon = name.rfind(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

}  // namespace

// Finds the end of the element whose tag starts at or after `start` by counting nested start tags
// that are not self-closing; the first end tag met at depth 0 closes it, without comparing names.
// Example: in <a><b/><c></c></a>, <b/> leaves depth 0, <c> raises it to 1, </c> lowers it to 0,
// and </a> closes a.
ManifestText::Element ManifestText::elementAt(std::size_t start) const {
    const Scanner scanner(m_text, m_refusal);
    const Token tag = scanner.next(start);
    Element element;
    element.start = tag.begin;
    element.startTagEnd = tag.end;
    element.nameBegin = tag.nameBegin;
    element.nameEnd = tag.nameEnd;
    element.selfClosing = tag.selfClosing;
    if (tag.selfClosing) {
        element.endTag = element.end = tag.end;
        return element;
    }
    std::size_t depth = 0;
    for (std::size_t pos = tag.end;;) {
        const Token token = scanner.next(pos);
        if (token.kind == Kind::None) refuse(L"an element is not closed");
        if (token.kind == Kind::Start && !token.selfClosing) ++depth;
        if (token.kind == Kind::End) {
            if (depth == 0) {
                element.endTag = token.begin;
                element.end = token.end;
                return element;
            }
            --depth;
        }
        pos = token.end;
    }
}

// The first start tag must be assembly; an end tag before any start tag, or no tag at all, is
// refused too.
ManifestText::Element ManifestText::root() const {
    const Scanner scanner(m_text, m_refusal);
    for (std::size_t pos = 0;;) {
        const Token token = scanner.next(pos);
        if (token.kind == Kind::None || token.kind == Kind::End) refuse(L"it has no assembly element");
        if (token.kind == Kind::Start) {
            if (localName(m_text, token.nameBegin, token.nameEnd) != "assembly") refuse(L"it has no assembly element");
            return elementAt(token.begin);
        }
        pos = token.end;
    }
}

bool ManifestText::findChild(const Element& parent, const std::string& name, Element& child) const {
    if (parent.selfClosing) return false;
    const Scanner scanner(m_text, m_refusal);
    // Only direct children are compared: each child is stepped over whole through its end, so a
    // grandchild of the same name is never returned.
    for (std::size_t pos = parent.startTagEnd; pos < parent.endTag;) {
        const Token token = scanner.next(pos);
        if (token.kind == Kind::None || token.begin >= parent.endTag) return false;
        if (token.kind != Kind::Start) {
            pos = token.end;
            continue;
        }
        const Element element = elementAt(token.begin);
        if (localName(m_text, element.nameBegin, element.nameEnd) == name) {
            child = element;
            return true;
        }
        pos = element.end;
    }
    return false;
}

void ManifestText::insertInto(const Element& parent, const std::string& xml) {
    // The qualified name, prefix included, so the written end tag matches the start tag.
    const std::string qualifiedName = m_text.substr(parent.nameBegin, parent.nameEnd - parent.nameBegin);
    if (parent.selfClosing) {
        // "<x/>" becomes "<x>" + xml + "</x>" by replacing the "/>" just before startTagEnd.
        m_text.replace(parent.startTagEnd - 2, 2, ">" + xml + "</" + qualifiedName + ">");
        return;
    }
    // On a line of its own, indented one step more than the end tag, when
    // the end tag stands on a line of its own.
    const std::size_t lineStart = m_text.rfind('\n', parent.endTag == 0 ? 0 : parent.endTag - 1);
    if (lineStart != std::string::npos && lineStart >= parent.startTagEnd) {
        const std::string indent = m_text.substr(lineStart + 1, parent.endTag - lineStart - 1);
        if (indent.find_first_not_of(" \t") == std::string::npos) {
            // Example: with "\n  </assembly>" the indent is two blanks, and "    <trustInfo
            // ...>\n" is inserted at the start of that line, ahead of the end tag's own indent.
            m_text.insert(lineStart + 1, indent + "  " + xml + "\n");
            return;
        }
    }
    // Otherwise the new markup goes just before the end tag, with no layout added.
    m_text.insert(parent.endTag, xml);
}

void ManifestText::setAttribute(const Element& element, const std::string& name, const std::string& value) {
    // The position of the start tag's '>'; attribute parsing stops there.
    const std::size_t limit = element.startTagEnd - 1;
    std::size_t i = element.nameEnd;
    while (i < limit) {
        while (i < limit && isBlank(m_text[i])) ++i;
        // A '/' at this point is the self-closing slash, so no further attributes follow.
        if (i >= limit || m_text[i] == '/') break;
        const std::size_t nameBegin = i;
        while (i < limit && !isBlank(m_text[i]) && m_text[i] != '=' && m_text[i] != '/') ++i;
        const std::string attribute = m_text.substr(nameBegin, i - nameBegin);
        while (i < limit && isBlank(m_text[i])) ++i;
        if (i >= limit || m_text[i] != '=') refuse(L"an attribute has no value");
        ++i;
        while (i < limit && isBlank(m_text[i])) ++i;
        if (i >= limit || (m_text[i] != '"' && m_text[i] != '\'')) refuse(L"an attribute's value is not quoted");
        // The value ends at the next quote of the same kind it started with.
        const std::size_t valueEnd = m_text.find(m_text[i], i + 1);
        if (valueEnd == std::string::npos || valueEnd >= limit) refuse(L"an attribute's value is not closed");
        if (attribute == name) {
            m_text.replace(i + 1, valueEnd - i - 1, value);
            return;
        }
        i = valueEnd + 1;
    }
    // A missing attribute goes right after the element's name: <x a="1"> becomes <x level="v"
    // a="1">.
    m_text.insert(element.nameEnd, " " + name + "=\"" + value + "\"");
}

void ManifestText::setContent(const Element& element, const std::string& content) {
    if (element.selfClosing) {
        const std::string qualifiedName = m_text.substr(element.nameBegin, element.nameEnd - element.nameBegin);
        m_text.replace(element.startTagEnd - 2, 2, ">" + content + "</" + qualifiedName + ">");
        return;
    }
    // The whole content is replaced, child elements and comments included.
    m_text.replace(element.startTagEnd, element.endTag - element.startTagEnd, content);
}

// Builds the markup from the innermost step outwards, each level wrapping the one built before. A
// namespace is declared on the outermost new element and wherever a step's namespace differs from
// its parent step's; i == from is tested first, so steps[i - 1] is never read when from is 0.
// Example: a missing windowsSettings gets the asm.v3 declaration, and activeCodePage inside it
// declares the 2019 namespace.
void ManifestText::addPath(const Element& parent, const Step* steps, std::size_t count, std::size_t from,
                           const std::string& innermostAttributes, const std::string& innermostContent) {
    std::string xml;
    for (std::size_t i = count; i-- > from;) {
        const bool declare = i == from || std::strcmp(steps[i].namespaceUri, steps[i - 1].namespaceUri) != 0;
        std::string open = std::string("<") + steps[i].localName;
        if (declare) open += std::string(" xmlns=\"") + steps[i].namespaceUri + "\"";
        const std::string close = std::string("</") + steps[i].localName + ">";
        if (i + 1 == count) {
            open += innermostAttributes;
            // The innermost element is self-closing when it has no content.
            xml = innermostContent.empty() ? open + "/>" : open + ">" + innermostContent + close;
        } else {
            xml = open + ">" + xml + close;
        }
    }
    insertInto(parent, xml);
}

void ManifestText::setExecutionLevel(const std::string& level) {
    static const Step path[] = {
        {"trustInfo", kAsmV3}, {"security", kAsmV3}, {"requestedPrivileges", kAsmV3}, {"requestedExecutionLevel", kAsmV3}};
    constexpr std::size_t count = sizeof path / sizeof path[0];
    Element element = root();
    for (std::size_t i = 0; i < count; ++i) {
        Element child;
        if (!findChild(element, path[i].localName, child)) {
            // A newly added requestedExecutionLevel also gets uiAccess="false"; an existing one
            // has only its level changed.
            addPath(element, path, count, i, " level=\"" + level + "\" uiAccess=\"false\"", std::string());
            return;
        }
        element = child;
    }
    setAttribute(element, "level", level);
}

void ManifestText::setActiveCodePage(const std::string& codePage) {
    static const Step path[] = {
        {"application", kAsmV3}, {"windowsSettings", kAsmV3}, {"activeCodePage", kWindowsSettings2019}};
    constexpr std::size_t count = sizeof path / sizeof path[0];
    Element element = root();
    for (std::size_t i = 0; i < count; ++i) {
        Element child;
        if (!findChild(element, path[i].localName, child)) {
            // A newly added activeCodePage gets the code page as its content and no attributes.
            addPath(element, path, count, i, std::string(), codePage);
            return;
        }
        element = child;
    }
    setContent(element, codePage);
}

}  // namespace tovik::pack
