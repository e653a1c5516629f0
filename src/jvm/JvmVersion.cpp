/*
 * Works out the chosen JVM's version text and feature number. of() prefers the version in the Java
 * home's release file and falls back to the candidate's own version, then featureOf() reads the
 * leading number, skipping the "1." that Java 8 and earlier put first.
 */
#include "jvm/JvmVersion.h"

#include "jvm/JavaHomeFolder.h"
#include "platform/Files.h"

namespace tovik {
namespace {

bool isDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// The number at `at`, moving `at` past it; -1 without digits.
int numberAt(const std::wstring& text, std::size_t& at) {
    if (at >= text.size() || !isDigit(text[at])) return -1;
    long value = 0;
    while (at < text.size() && isDigit(text[at])) {
        // Digits past the sixth still move `at` forward, but the value stops growing below
        // 1,000,000, so a long run of digits cannot overflow the int.
        if (value < 100000) value = value * 10 + (text[at] - L'0');
        ++at;
    }
    return static_cast<int>(value);
}

}  // namespace

int JvmVersion::featureOf(const std::wstring& version) {
    std::size_t at = 0;
    const int first = numberAt(version, at);
    if (first < 0) return 0;
    // Java 8 and earlier: "1.<feature>...".
    if (first == 1 && at < version.size() && version[at] == L'.') {
        ++at;
        const int second = numberAt(version, at);
        return second < 0 ? 1 : second;
    }
    return first;
}

JvmVersion JvmVersion::of(const JVMCandidate& candidate, const std::wstring& javaHome) {
    JvmVersion version;
    if (!javaHome.empty() && JavaHomeFolder::readRelease(javaHome, version.m_release) == platform::FileRead::Read)
        version.m_text = JavaHomeFolder::releaseVersion(version.m_release);
    if (version.m_text.empty()) version.m_text = candidate.getVersion();
    version.m_feature = featureOf(version.m_text);
    return version;
}

}  // namespace tovik
