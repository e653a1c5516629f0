// The well-formedness check tovik-pack makes before it edits a manifest:
// what XML allows is accepted with its root's name, and every breach of its
// rules is named with the line it is on.
#include "pack/XmlChecker.h"

#include <gtest/gtest.h>

#include <string>

namespace tovik {
namespace {

using pack::XmlChecker;

// Each case must pass with no problem reported and with its root element's name written through
// the pointer. A prefixed root keeps its prefix, as "asmv1:assembly" shows, and non-ASCII names
// come back as the same UTF-8 bytes.
TEST(XmlChecker, AcceptsWhatXmlAllowsAndNamesTheRoot) {
    // The nesting is built here because it is not a literal: 20000 "<e>" followed by 20000 "</e>",
    // so each end tag closes the innermost open element and the root is "e". The check must accept
    // nesting this deep without failing.
    std::string deep;
    for (int i = 0; i < 20000; ++i) deep += "<e>";
    for (int i = 0; i < 20000; ++i) deep += "</e>";
    // The name is only used to label a failing expectation; xml is the input and root is the name
    // expected back.
    const struct {
        const char* name;
        std::string xml;
        std::string root;
    } cases[] = {
        {"a bare element", "<a/>", "a"},
        {"declaration, comments and instructions around the root",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<!-- c - d -->\n<?pi data?>\n"
         "<assembly>\n</assembly>\n<!-- after -->\n", "assembly"},
        {"a declaration with single quotes and only the version", "<?xml version='1.1' ?><a></a>", "a"},
        {"prefixed names and attributes",
         "<asmv1:assembly xmlns:asmv1='urn:x' asmv1:a=\"1\"><b:c xmlns:b='y'/></asmv1:assembly>", "asmv1:assembly"},
        {"references in text and values",
         "<a x=\"&lt;&amp;&gt;&quot;&apos;&#65;&#x1F600;\">&#9;&#xD7FF;&#x10FFFF;a &gt; b</a>", "a"},
        {"a '>' in text and a value, quotes of the other kind inside", "<a x='say \"hi\" > there'>1 > 0</a>", "a"},
        {"CDATA with markup in it", "<a><![CDATA[<b>&nope; ]] ]>]]></a>", "a"},
        {"blanks around '=' and in the end tag", "<a  x = 'v'\n\ty\t=\"w\"  ></a  >", "a"},
        {"non-ASCII text and names", "<caf\xC3\xA9>\xE2\x82\xAC</caf\xC3\xA9>", "caf\xC3\xA9"},
        {"deep nesting", deep, "e"},
    };
    for (const auto& c : cases) {
        std::string root;
        // The root's name comes back through the pointer and not in the Problem, which carries
        // only the message and its line.
        const XmlChecker::Problem problem = XmlChecker::check(c.xml, &root);
        // An empty message is what marks a document as accepted.
        EXPECT_EQ(problem.what, L"") << c.name;
        EXPECT_EQ(problem.line, 0u) << c.name;
        EXPECT_EQ(root, c.root) << c.name;
    }
}

// Each case pairs a malformed input with the exact message and line the check must give, and the
// check must leave the root string alone when it fails.
TEST(XmlChecker, NamesWhatIsWrongAndItsLine) {
    const struct {
        // The input is a std::string so it can hold a NUL byte. The case for U+0000 builds its
        // string with an explicit length so that construction does not stop at the \0.
        std::string xml;
        // Lines count from 1, and a problem found at the end of the input takes the line the input
        // ended on. For example, "" gives 1, and "<!-- only -->\n" gives 2 because of the newline
        // after the comment.
        std::size_t line;
        // Long names are shortened in messages: the case with a 60-character name expects its
        // first 40 characters followed by "...".
        std::wstring what;
    } cases[] = {
        {"", 1, L"it has no root element"},
        {"<!-- only -->\n", 2, L"it has no root element"},
        {"text<a/>", 1, L"there is text before the root element"},
        {"<a/>\n<b/>", 2, L"there is a second root element after <a>"},
        {"<a/>\ntext", 2, L"there is more than comments after the root element <a>"},
        {"<!DOCTYPE a><a/>", 1, L"it has a document type declaration, which a manifest may not have"},
        {"<a>\n<b>\n</a>", 3, L"the end tag </a> does not close <b>"},
        {"<a>\n  <b>", 2, L"the element <b> is not closed"},
        {"<a x='1'\n", 1, L"the tag <a> is not closed"},
        {"<a>< b/></a>", 1, L"a \"<\" begins no tag (write &lt;)"},
        {"<a></></a>", 1, L"an end tag has no name"},
        {"<a></a x>", 1, L"the end tag </a> is malformed"},
        {"<a x='1'y='2'/>", 1, L"the tag <a> holds something that is no attribute"},
        {"<a/ x>", 1, L"the tag <a> holds something that is no attribute"},
        {"<a x='1' x=\"2\"/>", 1, L"the attribute x of <a> appears twice"},
        {"<a x/>", 1, L"the attribute x of <a> has no value"},
        {"<a x=1/>", 1, L"the attribute x of <a> has no quoted value"},
        {"<a x='1/>", 1, L"the attribute x of <a> has a value that is not closed"},
        {"<a x='<'/>", 1, L"the attribute x of <a> has a \"<\" in its value (write &lt;)"},
        {"<a>AT&T</a>", 1, L"an \"&\" begins no reference (write &amp;)"},
        {"<a>&nbsp;</a>", 1, L"the entity &nbsp; is not defined"},
        {"<a>&#;</a>", 1, L"a character reference is malformed"},
        {"<a>&#x0;</a>", 1, L"a character reference names a character XML does not allow"},
        {"<a>&#99999999999;</a>", 1, L"a character reference names a character XML does not allow"},
        {"<a>\n<!-- x -- y --></a>", 2, L"a comment holds \"--\", which XML does not allow"},
        {"<a><!-- x ---></a>", 1, L"a comment holds \"--\", which XML does not allow"},
        {"<a>\n<!-- open", 2, L"a comment is not closed"},
        {"<a><![CDATA[ x</a>", 1, L"a CDATA section is not closed"},
        {"<a><!ENTITY x></a>", 1, L"a \"<!\" begins neither a comment nor a CDATA section"},
        {"<a>]]></a>", 1, L"there is \"]]>\" in text (write ]]&gt;)"},
        {"<a><? x?></a>", 1, L"a processing instruction has no name"},
        {"<a><?pi data", 1, L"the processing instruction <?pi is not closed"},
        {"<a><?pi\x01?></a>", 1, L"it holds the character U+0001, which XML does not allow"},
        {"<a><?pi-x?></a><?pi/x?>", 1, L"the processing instruction <?pi is malformed"},
        {"<a/>\n<?xml version='1.0'?>", 2, L"an XML declaration stands elsewhere than at the start"},
        {"<?xml?><a/>", 1, L"the XML declaration has no version"},
        {"<?xml encoding='UTF-8'?><a/>", 1, L"the XML declaration does not begin with its version"},
        {"<?xml version='1.0' standalone='yes' encoding='UTF-8'?><a/>", 1,
         L"the XML declaration holds \"encoding\" where only version, encoding and standalone may stand, in that order"},
        {"<?xml version='2.0'?><a/>", 1, L"the XML declaration's version \"2.0\" is not valid"},
        {"<?xml version='1.0' standalone='maybe'?><a/>", 1, L"the XML declaration's standalone \"maybe\" is not valid"},
        {"<?xml version='1.0'encoding='UTF-8'?><a/>", 1, L"the XML declaration is malformed"},
        {"<?xml version=1.0?><a/>", 1, L"the XML declaration's version has no quoted value"},
        {std::string("<a>\n<!-- \0 --></a>", 17), 2, L"it holds the character U+0000, which XML does not allow"},
        {"<a>\x0C</a>", 1, L"it holds the character U+000C, which XML does not allow"},
        {"<a>\xEF\xBF\xBF</a>", 1, L"it holds the character U+FFFF, which XML does not allow"},
        {"<" + std::string(60, 'n') + ">", 1, L"the element <" + std::wstring(40, L'n') + L"...> is not closed"},
    };
    for (const auto& c : cases) {
        // The root is preset so that a failing check that wrote a name would be noticed, even
        // where a root element had already been read, as in "<a/>\n<b/>".
        std::string root = "unchanged";
        const XmlChecker::Problem problem = XmlChecker::check(c.xml, &root);
        EXPECT_EQ(problem.what, c.what) << c.xml;
        EXPECT_EQ(problem.line, c.line) << c.xml;
        EXPECT_EQ(root, "unchanged") << c.xml;
    }
}

}  // namespace
}  // namespace tovik
