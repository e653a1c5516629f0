// JVM options from outside the program over any bytes: the first byte
// chooses the reader. Even: a ".vmoptions" file's bytes through the .lap
// reader; odd: the rest as the text of JDK_JAVA_OPTIONS (ISO 8859-1, every
// byte one character). No input may crash or hang; a refusal is a
// LauncherError; every option taken begins with '-'.
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "base/LauncherError.h"
#include "config/JdkJavaOptions.h"
#include "config/Properties.h"
#include "config/VmOptionsFile.h"
#include "jvm/JVMCandidate.h"

using namespace tovik;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static JVMCandidate jvm = [] {
        JVMCandidate candidate;
        candidate.setJavaHomePath(L"/nonexistent/java/${SELF_HOME}");
        return candidate;
    }();
    Properties properties;
    properties.setFullPathAndNameOfExe(L"/nonexistent/app/bin/demo");
    properties.setCallerDir(L"/nonexistent/caller");
    properties.setFoundJvm(&jvm);

    const bool environment = (data[0] & 1) != 0;
    std::vector<std::wstring> options;
    try {
        if (environment) {
            options = parseJdkJavaOptions(fuzz::latin1(data + 1, size - 1));
        } else {
            const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
            options = vmOptionsFromBytes(L"/nonexistent/app/demo.vmoptions", bytes, properties);
        }
    } catch (const LauncherError& e) {
        if (e.message().empty()) fuzz::finding("a refusal without a message", L"");
        return 0;
    }
    for (const std::wstring& option : options) {
        if (option.empty() || option.front() != L'-') fuzz::finding("an option without a dash", option);
        if (!environment && option.find(L'\n') != std::wstring::npos)
            fuzz::finding("a line feed in a file's option", option);
    }
    return 0;
}
