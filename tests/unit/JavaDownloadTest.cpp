// A failure for want of Java offers the page that tovik.java.download.url
// names: the key takes only http and https addresses, the failure carries the
// page to the error sink, the windowed programs ask whether to open it and
// the others print it after the failure's lines.
#include <string>
#include <vector>

#include "base/ErrorReporter.h"
#include "base/LauncherError.h"
#include "config/Properties.h"
#include "config/PropertiesFile.h"
#include "jvm/JVMCandidate.h"
#include "platform/Desktop.h"
#include "platform/ErrorSink.h"
#include "TestSupport.h"

namespace tovik {
namespace {

// A refused value is reported as this text followed by the value exactly as given.
const std::wstring kRefusal = L"Error in Java launcher. tovik.java.download.url must be an http or https address: ";

TEST(JavaDownload, TheKeyTakesOnlyHttpAndHttpsAddresses) {
    // Scheme and host may be in any letter case, and an empty value means no page. A scheme
    // without a host, a space, a quote or a line break in the address, another scheme, and a bare
    // path or host are all refused.
    struct Case {
        const wchar_t* value;
        bool taken;
    } cases[] = {
        {L"https://adoptium.net/", true},
        {L"http://example.com/java?version=17&os=windows", true},
        {L"HTTPS://Example.com/Java", true},
        {L"", true},  // no page
        {L"ftp://example.com/java", false},
        {L"file:///C:/Windows/System32/cmd.exe", false},
        {L"javascript:alert(1)", false},
        {L"C:\\Java\\setup.exe", false},
        {L"https://", false},
        {L"https:///path", false},
        {L"https://example.com/a b", false},
        {L"https://example.com/\"quoted\"", false},
        {L"https://example.com/\nnext", false},
        {L"www.example.com", false},
    };
    for (const Case& c : cases) {
        test::RecordingErrorSink sink;
        Properties properties;
        if (c.taken) {
            properties.setJavaDownloadUrl(c.value);
            EXPECT_EQ(properties.getJavaDownloadUrl(), c.value);
            EXPECT_TRUE(sink.texts.empty());
        } else {
            EXPECT_EQ(test::reportedText([&] { properties.setJavaDownloadUrl(c.value); }), kRefusal + c.value);
            // A refused value is not stored, so the getter still gives an empty address.
            EXPECT_EQ(properties.getJavaDownloadUrl(), L"");
        }
    }
}

TEST(JavaDownload, OnlyAFailureForWantOfJavaOffersThePage) {
    struct Case {
        const char* what;
        std::wstring url;
        Remedy remedy;
        std::wstring link;
    } cases[] = {
        {"want of Java, a page set", L"https://example.com/java", Remedy::GetJava, L"https://example.com/java"},
        {"want of Java, no page set", L"", Remedy::GetJava, L""},
        {"another failure", L"https://example.com/java", Remedy::None, L""},
    };
    for (const Case& c : cases) {
        test::RecordingErrorSink sink;
        setGlobalJavaDownloadUrl(c.url);
        try {
            // Any ProcessExit that ends the report is caught so the sink can be checked
            // afterwards.
            reportErrorAndExit(L"No acceptable JVMs were found.", c.remedy);
        } catch (const ProcessExit&) {
        }
        // Each report passes exactly one link, empty unless the remedy is GetJava and a page is
        // set; another failure gets none even with a page.
        ASSERT_EQ(sink.links.size(), 1u) << c.what;
        EXPECT_EQ(sink.links[0], c.link) << c.what;
    }
}

TEST(JavaDownload, TheKeySetsThePageForTheChoiceThatFollows) {
    test::RecordingErrorSink sink;
    test::TempDir dir;
    Properties properties;
    // The configuration file written next, demo.lap, lies in the same folder as this executable
    // path.
    properties.setFullPathAndNameOfExe(dir.file(L"demo.exe"));
    dir.write(L"demo.lap", "tovik.java.download.url=https://example.com/get-java\n");
    try {
        // The JVM chooser fails for want of Java, so the failure comes after the file and its key
        // have been read.
        PropertiesFile(properties, [](Properties&) -> JVMCandidate* {
            throw LauncherError(L"No acceptable JVMs were found.", Remedy::GetJava);
        }).loadConfigurationFile();
    } catch (const ProcessExit&) {
    }
    EXPECT_EQ(sink.texts, std::vector<std::wstring>{L"Error in Java launcher. No acceptable JVMs were found."});
    // The page comes from the file's key, so the key took effect before the failure was reported.
    EXPECT_EQ(sink.links, std::vector<std::wstring>{L"https://example.com/get-java"});
}

TEST(JavaDownload, StandardErrorShowsTheLinesIndentedAndThePageLast) {
    struct Case {
        std::wstring text;
        std::wstring link;
        std::vector<std::wstring> lines;
    } cases[] = {
        {L"One line.", L"", {L"One line."}},
        {L"First.\nSecond.\r\nThird.", L"", {L"First.", L"  Second.", L"  Third."}},
        {L"First.\n\n\nSecond.\n", L"", {L"First.", L"  Second."}},
        {L"No acceptable JVMs were found.\nFound: no Java installation.", L"https://example.com/java",
         {L"No acceptable JVMs were found.", L"  Found: no Java installation.",
          L"  Java can be downloaded from https://example.com/java"}},
    };
    // Lines after the first are indented two spaces, LF and CR LF both break lines, empty lines
    // are dropped, and a page adds a last line naming it.
    for (const Case& c : cases) EXPECT_EQ(platform::warningLines(c.text, c.link), c.lines);
}

#ifdef _WIN32
// The windowed programs' box, with a stand-in for the desktop: the question
// answered Yes opens the page, No opens nothing; without a page the usual box.
class FakeDesktop : public platform::Desktop {
public:
    // Registers itself as the desktop while it lives, so each case's object must outlive the box's
    // show call.
    FakeDesktop() { platform::setDesktop(this); }
    ~FakeDesktop() override { platform::setDesktop(nullptr); }
    void showWarning(const std::wstring& caption, const std::wstring& text) override {
        calls.push_back(L"warning " + caption + L": " + text);
    }
    bool askYesNo(const std::wstring& caption, const std::wstring& text) override {
        calls.push_back(L"ask " + caption + L": " + text);
        return answer;
    }
    bool openInBrowser(const std::wstring& url) override {
        calls.push_back(L"open " + url);
        return true;
    }
    bool answer = false;
    // Each call is recorded as its kind, caption and text, so a test compares the whole sequence,
    // order included.
    std::vector<std::wstring> calls;
};

TEST(JavaDownload, TheBoxAsksWhetherToOpenThePage) {
    const std::wstring text = L"Error in Java launcher. No acceptable JVMs were found.\nFound: no Java installation.";
    // With a page the box asks instead of warning: the error text, a blank line, then the offer
    // naming the page.
    const std::wstring question = text + L"\n\nOpen the page to get Java, https://example.com/java?";
    struct Case {
        std::wstring link;
        bool answer;
        std::vector<std::wstring> calls;
    } cases[] = {
        {L"https://example.com/java", true, {L"ask C:\\App\\demo.exe: " + question, L"open https://example.com/java"}},
        {L"https://example.com/java", false, {L"ask C:\\App\\demo.exe: " + question}},
        {L"", true, {L"warning C:\\App\\demo.exe: " + text}},
    };
    for (const Case& c : cases) {
        FakeDesktop desktop;
        desktop.answer = c.answer;
        platform::ErrorSink box;  // the system's: the windowed programs' box
        box.show(L"C:\\App\\demo.exe", text, c.link);
        // Yes asks and then opens the page, No only asks, and without a page just the warning
        // shows, whatever the answer.
        EXPECT_EQ(desktop.calls, c.calls);
    }
}
#endif

}  // namespace
}  // namespace tovik
