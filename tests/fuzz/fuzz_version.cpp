// The comparable version over any text: always four components, each padded to
// at least three characters and cut at 48, and a version always within bounds
// equal to itself.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "config/Properties.h"
#include "jvm/ComparableVersion.h"

using namespace tovik;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Static, so one sink serves every input; it throws ProcessExit instead of ending the program,
    // which the catch below turns into a finding.
    static fuzz::ThrowingErrorSink sink;
    const std::wstring text = fuzz::latin1(data, size);
    try {
        const std::wstring key = getComparableVersion(text);
        if (key.empty() || key.back() != L'.') fuzz::finding("key does not end in a dot", key);
        std::size_t components = 0, start = 0;
        // Each dot ends one component and start moves past it, so a key such as "aaa.bbb.ccc.ddd."
        // yields four lengths of 3; text after the last dot is never counted.
        for (std::size_t dot = key.find(L'.'); dot != std::wstring::npos; dot = key.find(L'.', start)) {
            const std::size_t length = dot - start;
            if (length < 3 || length > kMaxVersionComponentLength) fuzz::finding("component length", key);
            ++components;
            start = dot + 1;
        }
        if (components != 4) fuzz::finding("not four components", key);
        if (key.find(L'_') != std::wstring::npos) fuzz::finding("separator left in the key", key);
        // A second call on the same text must give the same key.
        if (getComparableVersion(text) != key) fuzz::finding("not the same key twice", text);

        // With the minimum and the maximum both equal to the text, the text must pass both checks,
        // so each bound is inclusive.
        Properties bounds;
        bounds.setMinJavaVersion(text);
        bounds.setMaxJavaVersion(text);
        if (!bounds.selectionCriteria().isWithinMinJavaVersion(text) || !bounds.selectionCriteria().isWithinMaxJavaVersion(text))
            fuzz::finding("a version outside bounds equal to it", text);
    } catch (const ProcessExit&) {
        fuzz::finding("the version reported a failure", sink.lastText);
    }
    return 0;
}
