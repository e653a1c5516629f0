// tovik-pack's manifest editing: the execution level and the active code
// page changed in the text as written, missing elements added in their
// namespaces, everything else kept, and refusals for text that is no
// manifest.
#include "pack/ManifestText.h"

#include "PackTestSupport.h"

namespace tovik {
namespace {

using pack::ManifestText;

// The launcher's own manifest in its parts, as resources/tovik.manifest.in has them.
const std::string kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<!-- A comment with <trustInfo> and <application> in it -->\n"
    "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">\n";
// Its level attribute is the only text `level="asInvoker"` in the assembled manifest, because the
// comment in kHead names trustInfo but holds no attribute; replaced() depends on that.
const std::string kTrust =
    "  <trustInfo xmlns=\"urn:schemas-microsoft-com:asm.v3\">\n"
    "    <security>\n"
    "      <requestedPrivileges>\n"
    "        <requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>\n"
    "      </requestedPrivileges>\n"
    "    </security>\n"
    "  </trustInfo>\n";
// This block has its own <application> element, which the "no application" case uses to show that
// the editor does not take it for the settings' application.
const std::string kCompatibility =
    "  <compatibility xmlns=\"urn:schemas-microsoft-com:compatibility.v1\">\n"
    "    <application>\n"
    "      <supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/><!-- Windows 10 and 11 -->\n"
    "    </application>\n"
    "  </compatibility>\n";
// The windowsSettings element is left open so that kCodePage can be put between this and
// kSettingsEnd, after the last setting, which is where the editor is expected to add
// activeCodePage.
const std::string kSettingsStart =
    "  <application xmlns=\"urn:schemas-microsoft-com:asm.v3\">\n"
    "    <windowsSettings>\n"
    "      <dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true/PM</dpiAware>\n"
    "      <longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true</longPathAware>\n";
const std::string kSettingsEnd =
    "    </windowsSettings>\n"
    "  </application>\n";
const std::string kTail = "</assembly>\n";
// The exact line the editor is expected to add to an existing windowsSettings, with the
// indentation of its siblings and the 2019 settings namespace.
const std::string kCodePage =
    "      <activeCodePage xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\">UTF-8</activeCodePage>\n";

// Only the first occurrence is replaced; a missing `from` records a non-fatal failure and returns
// the text unchanged, so the test goes on but its comparison then fails too.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

TEST(ManifestText, TheExecutionLevelChangesInPlaceAndNothingElse) {
    const std::string manifest = kHead + kTrust + kCompatibility + kSettingsStart + kSettingsEnd + kTail;
    // asInvoker is included, where the expected text equals the input: setting the level the
    // manifest already has must leave every byte as it was.
    for (const char* level : {"requireAdministrator", "highestAvailable", "asInvoker"}) {
        ManifestText text(manifest, L"the manifest of app.exe");
        text.setExecutionLevel(level);
        // Only the attribute value may differ; the XML declaration, the comment, the indentation
        // and the other elements must stay byte for byte.
        EXPECT_EQ(text.text(), replaced(manifest, "level=\"asInvoker\"", std::string("level=\"") + level + "\""));
    }
}

TEST(ManifestText, TheActiveCodePageIsAddedAmongTheWindowsSettingsOrChanged) {
    const std::string manifest = kHead + kTrust + kCompatibility + kSettingsStart + kSettingsEnd + kTail;
    ManifestText text(manifest, L"m");
    text.setActiveCodePage("UTF-8");
    // The new element comes on its own line after longPathAware and before </windowsSettings>,
    // indented like the settings around it.
    EXPECT_EQ(text.text(), kHead + kTrust + kCompatibility + kSettingsStart + kCodePage + kSettingsEnd + kTail);
    // Once there, it is changed, not added again.
    ManifestText again(text.text(), L"m");
    // The edited text is parsed again, so the editor must find the activeCodePage it wrote and
    // change its content instead of adding a second one.
    again.setActiveCodePage("Legacy");
    EXPECT_EQ(again.text(), replaced(text.text(), ">UTF-8<", ">Legacy<"));
    // An activeCodePage that closes itself is opened into start tag, value and end tag, which
    // gives exactly the text of the first edit.
    ManifestText selfClosing(replaced(text.text(), ">UTF-8</activeCodePage>", "/>"), L"m");
    selfClosing.setActiveCodePage("UTF-8");
    EXPECT_EQ(selfClosing.text(), text.text());
}

TEST(ManifestText, MissingElementsAreAddedWithTheirNamespaces) {
    // In these cases a missing element is written on one line with no inner indentation, each new
    // top-level element carrying its own xmlns, and is followed by a newline before </assembly>;
    // requestedPrivileges gets its xmlns even inside a trustInfo that already declares asm.v3.
    const struct {
        const char* name;
        std::string manifest;
        bool level;
        std::string expected;
    } cases[] = {
        {"no trustInfo", kHead + kCompatibility + kTail, true,
         kHead + kCompatibility +
             "  <trustInfo xmlns=\"urn:schemas-microsoft-com:asm.v3\"><security><requestedPrivileges>"
             "<requestedExecutionLevel level=\"highestAvailable\" uiAccess=\"false\"/></requestedPrivileges></security>"
             "</trustInfo>\n" + kTail},
        {"trustInfo without its level", kHead + "  <trustInfo xmlns=\"urn:schemas-microsoft-com:asm.v3\">\n    <security>\n    </security>\n  </trustInfo>\n" + kTail, true,
         kHead + "  <trustInfo xmlns=\"urn:schemas-microsoft-com:asm.v3\">\n    <security>\n"
                 "      <requestedPrivileges xmlns=\"urn:schemas-microsoft-com:asm.v3\"><requestedExecutionLevel "
                 "level=\"highestAvailable\" uiAccess=\"false\"/></requestedPrivileges>\n    </security>\n  </trustInfo>\n" + kTail},
        {"no application: the compatibility's own is not it", kHead + kCompatibility + kTail, false,
         kHead + kCompatibility +
             "  <application xmlns=\"urn:schemas-microsoft-com:asm.v3\"><windowsSettings><activeCodePage "
             "xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\">UTF-8</activeCodePage></windowsSettings>"
             "</application>\n" + kTail},
        {"an empty windowsSettings element", kHead + "<application xmlns=\"urn:schemas-microsoft-com:asm.v3\"><windowsSettings/></application>" + kTail, false,
         kHead + "<application xmlns=\"urn:schemas-microsoft-com:asm.v3\"><windowsSettings><activeCodePage "
                 "xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\">UTF-8</activeCodePage>"
                 "</windowsSettings></application>" + kTail},
        {"prefixed names",
         "<asmv1:assembly xmlns:asmv1=\"urn:schemas-microsoft-com:asm.v1\" xmlns:asmv3=\"urn:schemas-microsoft-com:asm.v3\">"
         "<asmv3:trustInfo><asmv3:security><asmv3:requestedPrivileges><asmv3:requestedExecutionLevel uiAccess='false' "
         "level = 'asInvoker' /></asmv3:requestedPrivileges></asmv3:security></asmv3:trustInfo></asmv1:assembly>",
         true,
         "<asmv1:assembly xmlns:asmv1=\"urn:schemas-microsoft-com:asm.v1\" xmlns:asmv3=\"urn:schemas-microsoft-com:asm.v3\">"
         "<asmv3:trustInfo><asmv3:security><asmv3:requestedPrivileges><asmv3:requestedExecutionLevel uiAccess='false' "
         "level = 'highestAvailable' /></asmv3:requestedPrivileges></asmv3:security></asmv3:trustInfo></asmv1:assembly>"},
        {"a level element without the attribute",
         kHead + "<trustInfo><security><requestedPrivileges><requestedExecutionLevel uiAccess=\"false\"/>"
                 "</requestedPrivileges></security></trustInfo>" + kTail, true,
         kHead + "<trustInfo><security><requestedPrivileges><requestedExecutionLevel level=\"highestAvailable\" "
                 "uiAccess=\"false\"/></requestedPrivileges></security></trustInfo>" + kTail},
        {"the minimal manifest", ManifestText::minimal(), false,
         replaced(ManifestText::minimal(), "</assembly>",
                  "  <application xmlns=\"urn:schemas-microsoft-com:asm.v3\"><windowsSettings><activeCodePage "
                  "xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\">UTF-8</activeCodePage>"
                  "</windowsSettings></application>\n</assembly>")},
    };
    for (const auto& c : cases) {
        ManifestText text(c.manifest, L"m");
        // Each case makes a single edit on a fresh object, so what is added comes from that edit
        // alone.
        if (c.level) text.setExecutionLevel("highestAvailable");
        else text.setActiveCodePage("UTF-8");
        EXPECT_EQ(text.text(), c.expected) << c.name;
    }
}

// Each reason is expected after the description given to the constructor and ": ", so the user
// learns which manifest was refused.
TEST(ManifestText, RefusesWhatIsNoManifest) {
    const struct {
        const char* name;
        std::string manifest;
        std::wstring reason;
    } cases[] = {
        {"UTF-16", std::string("\xFF\xFE<\0a\0", 6), L"it is not UTF-8 text"},
        {"Latin-1", "<assembly>caf\xE9</assembly>", L"it is not UTF-8 text"},
        {"empty", "", L"it is not well-formed XML (line 1: it has no root element)"},
        {"another root", "<?xml version=\"1.0\"?><html></html>", L"its root element is <html>, not <assembly>"},
        {"an open comment", "<!-- <assembly>", L"it is not well-formed XML (line 1: a comment is not closed)"},
        {"an open tag", "<assembly xmlns=\"a>b",
         L"it is not well-formed XML (line 1: the attribute xmlns of <assembly> has a value that is not closed)"},
        {"an unclosed element", "<assembly><trustInfo>",
         L"it is not well-formed XML (line 1: the element <trustInfo> is not closed)"},
        {"a nameless tag", "<assembly>< x/></assembly>",
         L"it is not well-formed XML (line 1: a \"<\" begins no tag (write &lt;))"},
        {"an attribute without value", "<assembly><trustInfo><security><requestedPrivileges><requestedExecutionLevel level/>"
                                       "</requestedPrivileges></security></trustInfo></assembly>",
         L"it is not well-formed XML (line 1: the attribute level of <requestedExecutionLevel> has no value)"},
        // What the fuzzer found edited differently the second time (tests/fuzz/corpus/resources/
        // manifest-edit-not-idempotent): a root that closes itself with something after the
        // slash, control characters in a comment, end tags that close what is not open.
        {"a damaged self-closing root", kHead.substr(0, kHead.find("<assembly")) + "<assembly/ x\n  <trustInfo/>\n",
         L"it is not well-formed XML (line 3: the tag <assembly> holds something that is no attribute)"},
        {"control characters in a comment", replaced(kHead, "A comment", std::string("A \0\x0F comment", 12)) + kTail,
         L"it is not well-formed XML (line 2: it holds the character U+0000, which XML does not allow)"},
        {"a misspelled end tag", kHead + replaced(kTrust, "</security>", "</securiti>") + kTail,
         L"it is not well-formed XML (line 9: the end tag </securiti> does not close <security>)"},
        {"a second root", kHead + kTail + "<assembly/>\n",
         L"it is not well-formed XML (line 5: there is a second root element after <assembly>)"},
        {"an undefined entity", kHead + "<description>caf&eacute;</description>" + kTail,
         L"it is not well-formed XML (line 4: the entity &eacute; is not defined)"},
        {"a document type", "<!DOCTYPE assembly>" + kHead.substr(kHead.find("<assembly")) + kTail,
         L"it is not well-formed XML (line 1: it has a document type declaration, which a manifest may not have)"},
        {"a prefixed root of another name", "<a:application xmlns:a=\"urn:schemas-microsoft-com:asm.v1\"/>",
         L"its root element is <a:application>, not <assembly>"},
    };
    for (const auto& c : cases) {
        // The refusal may be raised while constructing or while editing; either way the text
        // compared is the one reported from inside the lambda.
        EXPECT_EQ(test::refusalOf([&] {
                      ManifestText text(c.manifest, L"the manifest of app.exe");
                      text.setExecutionLevel("asInvoker");
                  }),
                  L"the manifest of app.exe: " + c.reason)
            << c.name;
    }
}

// The same two edits are made on the result of the first pass, which must come out unchanged; the
// cases include a byte order mark, CDATA, a processing instruction and escaped text that looks
// like tags, none of which may be taken for elements.
TEST(ManifestText, EditingTheEditedTextAgainChangesNothing) {
    const std::string full = kHead + kTrust + kCompatibility + kSettingsStart + kCodePage + kSettingsEnd + kTail;
    const std::string cases[] = {
        ManifestText::minimal(),
        kHead + kTail,
        "<assembly/>",
        "<assembly xmlns='urn:schemas-microsoft-com:asm.v1' />",
        kHead + kCompatibility + kTail,
        replaced(full, ">UTF-8<", "><![CDATA[Legacy]]><!-- was --><"),
        "<asmv1:assembly xmlns:asmv1=\"urn:schemas-microsoft-com:asm.v1\"><trustInfo><security/></trustInfo>"
        "<x:application xmlns:x='urn:schemas-microsoft-com:asm.v3'/></asmv1:assembly>",
        "\xEF\xBB\xBF<assembly><?pi <trustInfo>?><description>a &lt;trustInfo&gt;</description></assembly>",
    };
    for (const std::string& manifest : cases) {
        ManifestText once(manifest, L"m");
        // Both edits are applied, in the same order in both passes, so what the first edit adds is
        // present when the second runs.
        once.setExecutionLevel("requireAdministrator");
        once.setActiveCodePage("UTF-8");
        ManifestText twice(once.text(), L"m");
        twice.setExecutionLevel("requireAdministrator");
        twice.setActiveCodePage("UTF-8");
        EXPECT_EQ(twice.text(), once.text()) << manifest;
        // Even a manifest with no trustInfo, or a root that closes itself like "<assembly/>", must
        // end with the level written in double quotes.
        EXPECT_NE(once.text().find("level=\"requireAdministrator\""), std::string::npos) << manifest;
        // In the CDATA case the whole content, the comment included, must give way to the plain
        // value.
        EXPECT_NE(once.text().find(">UTF-8</activeCodePage>"), std::string::npos) << manifest;
    }
}

}  // namespace
}  // namespace tovik
