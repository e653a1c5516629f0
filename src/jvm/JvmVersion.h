// The version of the chosen JVM, for what depends on it rather than on the
// choice (the startup cache): taken from the release file of its Java home,
// which every Java installation since Java 8 carries and which describes the
// JVM actually there, else the version the candidate was found with (the
// registry's).
#pragma once

#include <string>

#include "jvm/JVMCandidate.h"

namespace tovik {

class JvmVersion {
public:
    // The version of `candidate`, whose Java home is `javaHome` (may be empty:
    // a JVM configured by its library path outside any installation).
    static JvmVersion of(const JVMCandidate& candidate, const std::wstring& javaHome);

    // The feature version (the major number) that a version text begins with:
    // 8 for "1.8.0_301", 17 for "17.0.15", 25 for "25", "25-ea" and "25+36".
    // 0 when the text begins with no number.
    static int featureOf(const std::wstring& version);

    const std::wstring& text() const { return m_text; }
    int feature() const { return m_feature; }
    // The release file's bytes; empty without one.
    const std::string& release() const { return m_release; }

private:
    std::wstring m_text;
    int m_feature = 0;
    std::string m_release;
};

}  // namespace tovik
