// The stack of the thread that runs the JVM and main: what -Xss asks for.
#include "launch/StackSize.h"

#include "TestSupport.h"

namespace tovik {
namespace {

TEST(StackSize, TheLastXssOptionDecidesAsJavaReadsIt) {
    struct Case { std::vector<std::wstring> options; std::size_t bytes; } cases[] = {
        {{}, 0},
        {{L"-Xmx512m"}, 0},
        {{L"-Xss1048576"}, 1048576},
        {{L"-Xss512k"}, 512u << 10},
        {{L"-Xss512K"}, 512u << 10},
        {{L"-Xss4m"}, 4u << 20},
        {{L"-Xss4M"}, 4u << 20},
        {{L"-Xss1g"}, 1u << 30},
        {{L"-Xss1m", L"-Dx=1", L"-Xss8m"}, 8u << 20},  // the last one counts
        {{L"-Xss8m", L"-Xss"}, 0},                     // the last one is unreadable: the JVM's default
        {{L"-Xssm"}, 0},
        {{L"-Xss4mb"}, 0},
        {{L"-Xss-4m"}, 0},
        {{L"-Xss99999999999999999999k"}, 0},  // beyond any size
        {{L"-XX:ThreadStackSize=4096"}, 0},   // `java` sizes its thread by -Xss only
    };
    for (const auto& c : cases) {
        std::wstring label;
        for (const std::wstring& option : c.options) label += option + L" ";
        EXPECT_EQ(requestedStackSize(c.options), c.bytes) << std::string(label.begin(), label.end());
    }
}

}  // namespace
}  // namespace tovik
