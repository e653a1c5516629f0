// Class-path entries that end in '*' stand for their folder's jars, as `java`
// expands them.
#include "launch/ClassPathWildcards.h"

#include <algorithm>

#include "platform/Files.h"
#include "platform/Process.h"
#include "TestSupport.h"

namespace tovik {
namespace {

using Strings = std::vector<std::wstring>;

Strings entries(const std::wstring& list) {
    Strings out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = list.find(platform::kPathListSeparator, start);
        out.push_back(list.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
        if (end == std::wstring::npos) return out;
        start = end + 1;
    }
}

std::wstring listOf(const Strings& parts) {
    std::wstring list;
    for (std::size_t i = 0; i < parts.size(); ++i) list += (i ? std::wstring(1, platform::kPathListSeparator) : L"") + parts[i];
    return list;
}

class Wildcards : public ::testing::Test {
protected:
    Wildcards() {
        dir.write(L"lib/a.jar", "");
        dir.write(L"lib/B.JAR", "");
        dir.write(L"lib/c.Jar", "");      // neither .jar nor .JAR: `java` leaves it out
        dir.write(L"lib/notes.txt", "");
        dir.write(L"lib/sub/d.jar", "");  // not recursive
        dir.mkdir(L"empty");
#ifndef _WIN32
        dir.write(L"literal/*", "");  // a file really named '*' (Windows names cannot hold one)
#endif
    }
    // The expansion's entries, sorted where the folder's order is its own.
    Strings expand(const Strings& parts) { return entries(expandClassPathWildcards(listOf(parts))); }
    test::TempDir dir;
};

TEST_F(Wildcards, AFolderStarBecomesItsJars) {
    const std::wstring lib = dir.file(L"lib") + platform::kDirSeparator;
    Strings found = expand({lib + L"*"});
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (Strings{lib + L"B.JAR", lib + L"a.jar"}));
}

TEST_F(Wildcards, OtherEntriesStayInTheirPlaces) {
    const std::wstring lib = dir.file(L"lib") + platform::kDirSeparator;
    const Strings found = expand({L"first.jar", lib + L"*", L"", L"last"});
    ASSERT_EQ(found.size(), 5u);
    EXPECT_EQ(found.front(), L"first.jar");
    EXPECT_EQ(found[3], L"");  // an empty entry is kept as written
    EXPECT_EQ(found[4], L"last");
}

TEST_F(Wildcards, WhatIsNoWildcardIsLeftAlone) {
    struct Case { std::wstring entry; } cases[] = {
        {dir.file(L"lib") + platform::kDirSeparator + L"*.jar"},  // only a whole '*' after a separator
        {dir.file(L"lib") + L"*"},
#ifndef _WIN32
        {dir.file(L"literal") + platform::kDirSeparator + L"*"},  // a file named so exists
#endif
        {L"no-star.jar"},
    };
    for (const auto& c : cases) EXPECT_EQ(expand({c.entry}), Strings{c.entry}) << std::string(c.entry.begin(), c.entry.end());
}

TEST_F(Wildcards, AFolderWithoutJarsOrMissingLeavesNothing) {
    EXPECT_EQ(expand({L"a", dir.file(L"empty") + platform::kDirSeparator + L"*", L"b"}), (Strings{L"a", L"b"}));
    EXPECT_EQ(expand({dir.file(L"missing") + platform::kDirSeparator + L"*"}), (Strings{L""}));
}

TEST_F(Wildcards, AStarAloneIsTheCurrentFolder) {
    Strings found;
    {
        test::CurrentDirectory restore;
        ASSERT_TRUE(platform::changeDirectory(dir.file(L"lib")));
        found = expand({L"*"});
    }
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (Strings{L"B.JAR", L"a.jar"}));
}

}  // namespace
}  // namespace tovik
