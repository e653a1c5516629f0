/*
 * Substitutes "${NAME}" references in configuration text with values read from the Properties it
 * was built with. resolveVariables and containsLateVariables find references with the same search
 * and read names through referenceName. Every value, for resolution and for getVariableValue,
 * comes from appendValue, and each public method runs its work through guarded with its own
 * message.
 */
#include "config/PropertyValueVariables.h"

#include "base/Guard.h"
#include "base/TextReaders.h"
#include "config/Properties.h"
#include "jvm/JVMCandidate.h"
#include "platform/Files.h"
#include "platform/Process.h"

namespace tovik {
namespace {

constexpr std::wstring_view kOpen = L"${";
constexpr std::wstring_view kLateName = L"FOUND_JAVA_HOME";

// The name a reference gives between "${" and "}": blanks before the '}' do
// not count, blanks after the "${" do (so that " SELF_HOME" names nothing).
// Both the test for late references and the resolution read names so.
std::wstring_view referenceName(std::wstring_view text, std::size_t open, std::size_t close) {
    // Example: "${SELF_HOME }" has open 0 and close 12, so the ten characters "SELF_HOME " are
    // taken and trimmed to "SELF_HOME".
    return trimmedRight(text.substr(open + 2, close - open - 2));
}
}  // namespace

bool PropertyValueVariables::containsVariables(const std::wstring& text) {
    const std::size_t open = text.find(kOpen);
    // "}${" is false, since the search for '}' starts after the "${"; "${}" is true, although its
    // name is empty.
    return open != std::wstring::npos && text.find(L'}', open + 2) != std::wstring::npos;
}

bool PropertyValueVariables::containsLateVariables(const std::wstring& text) const {
    return guarded(L"Error while determining if property contains late variables.", Messages::NotShown, [&] {
        std::size_t from = 0;
        for (;;) {
            const std::size_t open = text.find(kOpen, from);
            if (open == std::wstring::npos) return false;
            const std::size_t close = text.find(L'}', open + 2);
            if (close == std::wstring::npos) return false;
            if (referenceName(text, open, close) == kLateName) return true;
            // Resuming at the '}' finds the next "${" after this reference. An unclosed "${" ends
            // the search, because no later "${" can have a '}' after it either.
            from = close;
        }
    });
}

std::wstring& PropertyValueVariables::resolveVariables(std::wstring& text) const {
    return guarded(L"Error resolving property variables.", Messages::NotShown, [&]() -> std::wstring& {
        // The result is built in one pass; the text is replaced only when it
        // held a reference.
        std::wstring resolved;
        std::size_t copied = 0;
        std::size_t from = 0;
        for (;;) {
            const std::size_t open = text.find(kOpen, from);
            if (open == std::wstring::npos) break;
            const std::size_t close = text.find(L'}', open + 2);
            if (close == std::wstring::npos) break;
            if (resolved.empty()) resolved.reserve(text.size() + 64);
            resolved.append(text, copied, open - copied);
            appendValue(referenceName(text, open, close), resolved);
            // Scanning resumes after the '}' in the original text, and values go only into
            // resolved, so an inserted value that holds "${" is never expanded.
            copied = from = close + 1;
        }
        // copied stays 0 only when no reference was found, since one replacement sets it to at
        // least close + 1; the text is then returned untouched, with nothing allocated.
        if (copied == 0) return text;
        resolved.append(text, copied, std::wstring::npos);
        text.swap(resolved);
        return text;
    });
}

std::wstring PropertyValueVariables::getVariableValue(const std::wstring& reference) const {
    return guarded(L"Error getting value from property variable.", Messages::NotShown, [&] {
        std::wstring value;
        // The first two characters are dropped and the rest, untrimmed, is the name; a reference
        // shorter than two gives an empty name, which adds nothing.
        appendValue(reference.size() >= 2 ? std::wstring_view(reference).substr(2) : std::wstring_view(), value);
        return value;
    });
}

void PropertyValueVariables::appendValue(std::wstring_view name, std::wstring& out) const {
    guarded(L"Error getting value from property variable.", Messages::NotShown, [&] {
        if (name == kLateName) {
            if (const JVMCandidate* jvm = m_properties.getFoundJvm()) out += jvm->getJavaHomePath();
            return;
        }
        if (startsWith(name, L"env.")) {
            std::wstring value;
            if (platform::getEnvironment(std::wstring(name.substr(4)), value)) out += value;
            return;
        }
        if (name == L"SELF_HOME") {
            out += m_properties.getSelfHomePath();
        } else if (name == L"FOUND_EXE_FOLDER") {
            const std::wstring& exe = m_properties.getFullPathAndNameOfExe();
            const std::size_t last = exe.rfind(platform::kDirSeparator);
            // Everything before the last separator: with '/' as the separator, "d/run.exe" gives
            // "d", and a path with no separator is appended whole.
            out.append(exe, 0, last == std::wstring::npos ? exe.size() : last);
        } else if (name == L"CALLER_DIR") {
            out += m_properties.getCallerDir();
        }
    });
}

}  // namespace tovik
