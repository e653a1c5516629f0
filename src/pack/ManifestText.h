// The program's manifest as XML text, changed in place where an option asks:
// the requested execution level and the active code page. Everything else
// (DPI awareness, long-path awareness, the supported systems, comments and
// layout) stays as it was written. Elements are found by their local name
// among the children of the element above them; an element that is missing
// is added with its namespace declared.
#pragma once

#include <cstddef>
#include <string>

namespace tovik::pack {

class ManifestText {
public:
    // `xml`: UTF-8, with or without a byte-order mark; refusals begin with
    // `refusal` ("the manifest of app.exe").
    ManifestText(std::string xml, std::wstring refusal);
    // A manifest with nothing but its assembly element, for a program without one.
    static std::string minimal();

    // trustInfo/security/requestedPrivileges/requestedExecutionLevel@level.
    void setExecutionLevel(const std::string& level);
    // application/windowsSettings/activeCodePage.
    void setActiveCodePage(const std::string& codePage);

    const std::string& text() const { return m_text; }

    struct Element {
        std::size_t start = 0;        // its '<'
        std::size_t startTagEnd = 0;  // after the start tag's '>'
        std::size_t nameBegin = 0;
        std::size_t nameEnd = 0;
        bool selfClosing = false;
        std::size_t endTag = 0;  // the end tag's '<' (startTagEnd when self-closing)
        std::size_t end = 0;     // after the element
    };

private:
    struct Step {
        const char* localName;
        const char* namespaceUri;  // declared when the element is added
    };

    Element root() const;
    bool findChild(const Element& parent, const std::string& localName, Element& child) const;
    Element elementAt(std::size_t start) const;
    // The element's own path below `parent` from step `from` on, added with
    // `innermost` as the last element's attributes and content.
    void addPath(const Element& parent, const Step* steps, std::size_t count, std::size_t from,
                 const std::string& innermostAttributes, const std::string& innermostContent);
    void insertInto(const Element& parent, const std::string& xml);
    void setAttribute(const Element& element, const std::string& name, const std::string& value);
    void setContent(const Element& element, const std::string& content);
    [[noreturn]] void refuse(const std::wstring& reason) const;

    std::string m_text;
    std::wstring m_refusal;
};

}  // namespace tovik::pack
