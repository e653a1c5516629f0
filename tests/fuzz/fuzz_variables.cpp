// The variable resolver over any text, checked against a plain reading of the
// substitution rules.
#include <cstdint>
#include <string>

#include "base/TextReaders.h"
#include "config/Properties.h"
#include "config/PropertyValueVariables.h"
#include "FuzzSupport.h"
#include "jvm/JVMCandidate.h"
#include "platform/Process.h"

using namespace tovik;

namespace {

const std::wstring kOpen = L"${";

std::wstring valueOf(const Properties& properties, const std::wstring& name) {
    if (name == L"FOUND_JAVA_HOME") return properties.getFoundJvm()->getJavaHomePath();
    if (name.compare(0, 4, L"env.") == 0 && name.size() >= 4) {
        std::wstring value;
        return platform::getEnvironment(name.substr(4), value) ? value : std::wstring();
    }
    if (name == L"SELF_HOME") return properties.getSelfHomePath();
    if (name == L"FOUND_EXE_FOLDER") return L"/app/bin";
    if (name == L"CALLER_DIR") return properties.getCallerDir();
    return std::wstring();
}

// A reference's name: the text between "${" and "}" without the blanks, tabs
// and line feeds before the "}" (those after the "${" count).
std::wstring referenceName(const std::wstring& text, std::size_t open, std::size_t close) {
    std::wstring name = text.substr(open + 2, close - open - 2);
    while (!name.empty() && (name.back() == L' ' || name.back() == L'\t' || name.back() == L'\n')) name.pop_back();
    return name;
}

// Left to right; each reference once; the text after an inserted value is
// searched, the value never.
std::wstring expectedResolution(const Properties& properties, const std::wstring& text) {
    std::wstring out;
    std::size_t from = 0;
    for (;;) {
        const std::size_t open = text.find(kOpen, from);
        const std::size_t close = open == std::wstring::npos ? open : text.find(L'}', open + 2);
        if (close == std::wstring::npos) return out + text.substr(from);
        out += text.substr(from, open - from);
        out += valueOf(properties, referenceName(text, open, close));
        from = close + 1;
    }
}

bool expectedLate(const std::wstring& text) {
    std::size_t from = 0;
    for (;;) {
        const std::size_t open = text.find(kOpen, from);
        if (open == std::wstring::npos) return false;
        const std::size_t close = text.find(L'}', open + 2);
        if (close == std::wstring::npos) return false;
        // The same name as the resolution reads: a line is late exactly when
        // its resolution uses the chosen JVM's home.
        if (referenceName(text, open, close) == L"FOUND_JAVA_HOME") return true;
        from = close;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::ThrowingErrorSink sink;
    static JVMCandidate jvm;
    static Properties properties = [] {
        Properties p;
        p.setFullPathAndNameOfExe(L"/app/bin/run.exe");
        p.setCallerDir(L"${SELF_HOME}}{$");
        jvm.setJavaHomePath(L"/java/${CALLER_DIR}");
        p.setFoundJvm(&jvm);
        return p;
    }();
    static const bool environment = [] {
        setenv("TOVIK_FUZZ_A", "value-a", 1);
        setenv("TOVIK_FUZZ_REF", "${env.TOVIK_FUZZ_A}", 1);
        return true;
    }();
    (void)environment;

    const std::wstring text = fuzz::latin1(data, size);
    try {
        const PropertyValueVariables variables(properties);
        const bool has = PropertyValueVariables::containsVariables(text);
        const bool late = variables.containsLateVariables(text);
        if (late != expectedLate(text)) fuzz::finding("late test disagrees", text);
        if (late && !has) fuzz::finding("late without variables", text);
        std::wstring resolved = text;
        variables.resolveVariables(resolved);
        if (!has && resolved != text) fuzz::finding("text without references changed", text);
        if (resolved != expectedResolution(properties, text)) fuzz::finding("resolution disagrees", text);
        // Another home changes the resolution exactly when the line is late.
        const std::wstring home = jvm.getJavaHomePath();
        jvm.setJavaHomePath(L"/other/home");
        std::wstring elsewhere = text;
        variables.resolveVariables(elsewhere);
        jvm.setJavaHomePath(home);
        if ((elsewhere != resolved) != late) fuzz::finding("a late line that does not use the home, or the reverse", text);
        (void)variables.getVariableValue(text);
    } catch (const ProcessExit&) {
        fuzz::finding("the resolver reported a failure", sink.lastText);
    }
    return 0;
}
