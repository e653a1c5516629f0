#include "jvm/ComparableVersion.h"

#include "TestSupport.h"
#include "jvm/JVMCandidate.h"

namespace tovik {
namespace {

TEST(ComparableVersion, FourComponentsPaddedToThreeCharacters) {
    struct Case { std::wstring version; std::wstring key; } cases[] = {
        {L"1.6.0_31", L"001.006.000.031."},
        {L"1.6", L"001.006.000.000."},
        {L"1.8.0_301", L"001.008.000.301."},
        {L"10", L"010.000.000.000."},
        {L"17.0.15", L"017.000.015.000."},
        {L"1.7.0-ea", L"001.007.0-ea.000."},
        {L"0-ea", L"0-ea.000.000.000."},
        {L"1.6.0_31_b05", L"001.006.000.031."},      // components after the fourth are ignored
        {L"1..6", L"001.006.000.000."},              // a run of separators is one
        {L"._1.6_.", L"001.006.000.000."},           // separators at the ends give nothing
        {L"", L"000.000.000.000."},
        {L"...", L"000.000.000.000."},
        {L"_._", L"000.000.000.000."},
        {L"1.6.0_1000", L"001.006.000.1000."},       // a longer component is not cut
    };
    for (const Case& c : cases) EXPECT_EQ(getComparableVersion(c.version), c.key) << std::string(c.version.begin(), c.version.end());
}

TEST(ComparableVersion, KeysOrderAsPlainText) {
    // smaller, greater
    struct Case { std::wstring smaller; std::wstring greater; } cases[] = {
        {L"1.6", L"1.6.0_31"},
        {L"1.6.0_31", L"1.8.0_301"},
        {L"1.8.0_301", L"10"},
        {L"9", L"17.0.1"},
        {L"1.6.0_1000", L"1.6.0_999"},   // compared as text: 1000 sorts before 999
        {L"1.7.0-ea", L"1.7.1"},
    };
    for (const Case& c : cases)
        EXPECT_LT(getComparableVersion(c.smaller), getComparableVersion(c.greater))
            << std::string(c.smaller.begin(), c.smaller.end()) << " < " << std::string(c.greater.begin(), c.greater.end());
}

// Text beyond 99 characters, and a component's characters beyond 48, are cut
// off before the key is made; nothing is refused.
TEST(ComparableVersion, OverlongTextAndComponentsAreCut) {
    const std::wstring fortyEight(48, L'7');
    EXPECT_EQ(getComparableVersion(fortyEight), fortyEight + L".000.000.000.");
    EXPECT_EQ(getComparableVersion(fortyEight + L"123"), fortyEight + L".000.000.000.");
    EXPECT_EQ(getComparableVersion(L"1." + std::wstring(500, L'9') + L".3"), L"001." + std::wstring(48, L'9') + L".000.000.");

    // The 100th character and beyond are not read: "2" lies past the cut.
    const std::wstring ninetyNine = L"1." + std::wstring(97, L'0');
    EXPECT_EQ(getComparableVersion(ninetyNine + L".2"), getComparableVersion(ninetyNine));
    EXPECT_EQ(getComparableVersion(std::wstring(100000, L'.')), L"000.000.000.000.");
    EXPECT_EQ(getComparableVersion(std::wstring(1000, L'_') + L"5"), L"000.000.000.000.");
}

TEST(ComparableVersion, NonAsciiCharactersAreKeptAsText) {
    // Arabic-Indic and full-width digits are no digits to the key: they stay as
    // they are and only pad or compare as characters.
    const std::wstring arabicOne = L"\u0661";
    EXPECT_EQ(getComparableVersion(arabicOne + L".6"), L"00" + arabicOne + L".006.000.000.");
    EXPECT_EQ(getComparableVersion(L"\uFF11\uFF17"), L"0\uFF11\uFF17.000.000.000.");
    EXPECT_EQ(getComparableVersion(L"1.\u00e9\u00e9\u00e9\u00e9"), L"001.\u00e9\u00e9\u00e9\u00e9.000.000.");
}

// The two suffix tables: the digit each candidate gets under each setting, and
// whether the candidate stays acceptable.
TEST(ComparableVersion, BundleSuffixTable) {
    struct Case { std::wstring setting; std::wstring bundle; std::wstring suffix; bool acceptable; } cases[] = {
        {L"require_jre", L"jre", L"B3.", true},  {L"require_jre", L"sdk", L"B0.", false},
        {L"prefer_jre", L"jre", L"B2.", true},   {L"prefer_jre", L"sdk", L"B1.", true},
        {L"", L"jre", L"B2.", true},             {L"", L"sdk", L"B1.", true},
        {L"prefer_sdk", L"jre", L"B1.", true},   {L"prefer_sdk", L"sdk", L"B2.", true},
        {L"require_sdk", L"jre", L"B0.", false}, {L"require_sdk", L"sdk", L"B3.", true},
    };
    for (const Case& c : cases) {
        JVMCandidate candidate;
        candidate.setJavaBundle(c.bundle);
        candidate.setOrderingKey(L"001.006.000.031.");
        candidate.adjustComparableVersionForBundle(c.setting);
        const std::string label(c.setting.begin(), c.setting.end());
        EXPECT_EQ(candidate.orderingKey(), L"001.006.000.031." + c.suffix) << label;
        EXPECT_EQ(candidate.isAcceptable(), c.acceptable) << label;
    }
}

TEST(ComparableVersion, JvmTypeSuffixTable) {
    struct Case { std::wstring setting; std::wstring type; std::wstring suffix; bool acceptable; } cases[] = {
        {L"require_client", L"client", L"D3.", true},  {L"require_client", L"server", L"D0.", false},
        {L"prefer_client", L"client", L"D2.", true},   {L"prefer_client", L"server", L"D1.", true},
        {L"", L"client", L"D2.", true},                {L"", L"server", L"D1.", true},
        {L"prefer_server", L"client", L"D1.", true},   {L"prefer_server", L"server", L"D2.", true},
        {L"require_server", L"client", L"D0.", false}, {L"require_server", L"server", L"D3.", true},
    };
    for (const Case& c : cases) {
        JVMCandidate candidate;
        candidate.setBinJvmDir(c.type);
        candidate.adjustComparableVersionForJvmDir(c.setting);
        const std::string label(c.setting.begin(), c.setting.end());
        EXPECT_EQ(candidate.orderingKey(), c.suffix) << label;
        EXPECT_EQ(candidate.isAcceptable(), c.acceptable) << label;
    }
}

TEST(ComparableVersion, AnAdjustmentNeverMakesACandidateAcceptableAgain) {
    JVMCandidate candidate;
    candidate.setJavaBundle(L"sdk");
    candidate.setBinJvmDir(L"client");
    candidate.adjustComparableVersionForBundle(L"require_jre");
    candidate.adjustComparableVersionForJvmDir(L"require_client");
    EXPECT_FALSE(candidate.isAcceptable());
    EXPECT_EQ(candidate.orderingKey(), L"B0.D3.");
}

TEST(ComparableVersion, SettingsOutsideTheTablesAndMissingFieldsFail) {
    struct Case { std::wstring bundle; std::wstring type; std::wstring bundleSetting; std::wstring typeSetting; std::wstring text; } cases[] = {
        {L"jre", L"client", L"Prefer_JRE", L"", L"Error in Java launcher. Desired Java bundle settings are not correct."},
        {L"jre", L"client", L"jre", L"", L"Error in Java launcher. Desired Java bundle settings are not correct."},
        {L"jre", L"client", L"", L"fastest", L"Error in Java launcher. Desired JVM settings are not correct."},
        {L"", L"client", L"", L"", L"Error in Java launcher. Java bundle must be set before adjusting comparable version"},
        {L"jre", L"", L"", L"", L"Error in Java launcher. Bin Jvm Dir must be set before adjusting the comparable version."},
    };
    for (const Case& c : cases) {
        const std::wstring text = test::reportedText([&] {
            JVMCandidate candidate;
            candidate.setJavaBundle(c.bundle);
            candidate.setBinJvmDir(c.type);
            candidate.adjustComparableVersionForBundle(c.bundleSetting);
            candidate.adjustComparableVersionForJvmDir(c.typeSetting);
        });
        EXPECT_EQ(text, c.text);
    }
}

}  // namespace
}  // namespace tovik
