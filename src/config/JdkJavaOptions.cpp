#include "config/JdkJavaOptions.h"

#include <string_view>

#include "base/LauncherError.h"
#include "base/TextReaders.h"

namespace tovik {
namespace {

using namespace std::literals;

// White space as the C library's isspace() knows it in the "C" locale.
bool isSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\v' || c == L'\f' || c == L'\r'; }

std::wstring inVariable(std::wstring_view text) {
    return std::wstring(text) + L" in environment variable " + kJdkJavaOptionsVariable;
}

// The options that take their value as the next word, what the JVM is given
// for the two, and what `java` says when the value is missing.
struct TwoWordOption {
    std::wstring_view name;
    std::wstring_view joinedAs;  // the value follows; "-Djava.class.path=" for the class path
    std::wstring_view missing;   // the end of the message: "requires ..."
};

constexpr std::wstring_view kModules = L" requires modules to be specified";
constexpr std::wstring_view kModulePath = L" requires module path specification";
constexpr std::wstring_view kClassPath = L" requires class path specification";

constexpr TwoWordOption kTwoWordOptions[] = {
    {L"--add-opens"sv, L"--add-opens="sv, kModules},
    {L"--add-exports"sv, L"--add-exports="sv, kModules},
    {L"--add-modules"sv, L"--add-modules="sv, kModules},
    {L"--add-reads"sv, L"--add-reads="sv, kModules},
    {L"--enable-native-access"sv, L"--enable-native-access="sv, kModules},
    {L"--limit-modules"sv, L"--limit-modules="sv, kModules},
    {L"--patch-module"sv, L"--patch-module="sv, kModules},
    {L"--module-path"sv, L"--module-path="sv, kModulePath},
    {L"-p"sv, L"--module-path="sv, kModulePath},
    {L"--upgrade-module-path"sv, L"--upgrade-module-path="sv, kModulePath},
    {L"-cp"sv, L"-Djava.class.path="sv, kClassPath},
    {L"-classpath"sv, L"-Djava.class.path="sv, kClassPath},
    {L"--class-path"sv, L"-Djava.class.path="sv, kClassPath},
};

// What `java` refuses in the variable (it would choose the program, or end
// the launch without running one), and the launcher modes that run no
// program of the launcher's.
constexpr std::wstring_view kRefused[] = {
    L"-jar"sv,      L"-m"sv,       L"--module"sv,    L"--dry-run"sv,   L"-h"sv,
    L"-?"sv,        L"-help"sv,    L"--help"sv,      L"-X"sv,          L"--help-extra"sv,
    L"-version"sv,  L"--version"sv, L"-fullversion"sv, L"--full-version"sv, L"--source"sv,
    L"--describe-module"sv, L"-d"sv,
};

bool refused(std::wstring_view word) {
    if (startsWith(word, L"--module=") || startsWith(word, L"@")) return true;
    for (std::wstring_view name : kRefused)
        if (word == name) return true;
    return false;
}

const TwoWordOption* twoWordOption(std::wstring_view word) {
    for (const TwoWordOption& option : kTwoWordOptions)
        if (word == option.name) return &option;
    return nullptr;
}

// The words of the value, quotes removed.
std::vector<std::wstring> words(const std::wstring& value) {
    std::vector<std::wstring> result;
    std::size_t i = 0;
    while (i < value.size()) {
        while (i < value.size() && isSpace(value[i])) ++i;
        if (i == value.size()) break;
        std::wstring word;
        while (i < value.size() && !isSpace(value[i])) {
            const wchar_t c = value[i++];
            if (c != L'"' && c != L'\'') {
                word += c;
                continue;
            }
            const std::size_t close = value.find(c, i);
            if (close == std::wstring::npos) throw LauncherError(inVariable(L"Unmatched quote"));
            word.append(value, i, close - i);
            i = close + 1;
        }
        result.push_back(std::move(word));
    }
    return result;
}

}  // namespace

std::vector<std::wstring> parseJdkJavaOptions(const std::wstring& value) {
    std::vector<std::wstring> options;
    const std::vector<std::wstring> all = words(value);
    for (std::size_t i = 0; i < all.size(); ++i) {
        const std::wstring& word = all[i];
        if (refused(word)) throw LauncherError(inVariable(L"Option " + word + L" is not allowed"));
        if (word.empty() || word[0] != L'-') throw LauncherError(inVariable(L"Cannot specify main class"));
        if (const TwoWordOption* option = twoWordOption(word)) {
            if (i + 1 == all.size()) throw LauncherError(word + std::wstring(option->missing));
            options.push_back(std::wstring(option->joinedAs) + all[++i]);
        } else if (startsWith(word, L"--class-path=")) {
            options.push_back(L"-Djava.class.path=" + word.substr(13));
        } else {
            options.push_back(word);
        }
    }
    return options;
}

std::wstring jdkJavaOptionsNote(const std::wstring& value) {
    return L"NOTE: Picked up " + std::wstring(kJdkJavaOptionsVariable) + L": " + value;
}

}  // namespace tovik
