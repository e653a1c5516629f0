// The filter of the JVM's output: the AOT status lines left out whole, however
// the JVM splits them, and everything else passed on unchanged and in order.
#include "cache/JvmOutputFilter.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tovik {
namespace {

const int kOut = 1;
const int kErr = 2;

// Feeds the pieces in order and returns what passed, flushed at the end.
std::string passed(JvmOutputFilter& filter, const std::vector<std::string>& pieces, const void* stream = &kOut) {
    std::string out;
    for (const std::string& piece : pieces) out += filter.pass(stream, piece);
    return out + filter.flush(stream);
}

TEST(JvmOutputFilter, LeavesOutTheStatusLinesHoweverSplitAndPassesTheRest) {
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        std::string expected;
    } cases[] = {
        {"the recording run's line in one piece, as JDK 25 writes it",
         {" AOTConfiguration recorded: /c/app.aotconf\n"}, ""},
        {"the same line in pieces", {" AOT", "Configuration rec", "orded: /c/app", ".aotconf", "\n"}, ""},
        {"lines around it stay", {"before\n", " AOTConfiguration recorded: x\n", "after\n"}, "before\nafter\n"},
        {"a line and the next one in one piece", {" AOTConfiguration recorded: x\nnext line\n"}, "next line\n"},
        {"a log line in its pieces passes unchanged",
         {"[0.018s]", "[info]", "[gc]", " ", "Using G1\n"}, "[0.018s][info][gc] Using G1\n"},
        {"a line that only begins like one passes", {" AOTConfig", "uration was not recorded\n"},
         " AOTConfiguration was not recorded\n"},
        {"the status text inside a line passes", {"note: AOTConfiguration recorded: x\n"},
         "note: AOTConfiguration recorded: x\n"},
        {"the status text after the start of a line passes", {"x", " AOTConfiguration recorded: y\n"},
         "x AOTConfiguration recorded: y\n"},
        {"the lines of a run that makes the cache",
         {"Reading AOTConfiguration a.conf and writing AOTCache a.aot\n", "AOTCache creation is complete: a.aot 1 bytes\n",
          "done\n"},
         "done\n"},
        {"a line held back at the end is passed by the flush", {" AOTConf"}, " AOTConf"},
        {"an empty piece changes nothing", {"", "a", "", "\n"}, "a\n"},
        {"blank lines pass", {"\n", "\n"}, "\n\n"},
    };
    for (const Case& c : cases) {
        JvmOutputFilter filter(aotStatusLineStarts());
        EXPECT_EQ(passed(filter, c.pieces), c.expected) << c.name;
    }
}

TEST(JvmOutputFilter, TextPassesAsSoonAsItCannotBecomeAStatusLine) {
    JvmOutputFilter filter(aotStatusLineStarts());
    // Output is not held back longer than needed: the thread dump or error
    // the JVM prints reaches the console when it is written.
    EXPECT_EQ(filter.pass(&kOut, "Error occurred"), "Error occurred");
    EXPECT_EQ(filter.pass(&kOut, " during initialization of VM\n"), " during initialization of VM\n");
    EXPECT_EQ(filter.pass(&kOut, " AOT"), "");
    EXPECT_EQ(filter.pass(&kOut, "X"), " AOTX");
}

TEST(JvmOutputFilter, StreamsAreFollowedApart) {
    JvmOutputFilter filter(aotStatusLineStarts());
    EXPECT_EQ(filter.pass(&kOut, " AOTConfiguration "), "");
    // Standard error is in the middle of nothing: its line passes.
    EXPECT_EQ(filter.pass(&kErr, "warning: something\n"), "warning: something\n");
    EXPECT_EQ(filter.pass(&kOut, "recorded: x\n"), "");
    EXPECT_EQ(filter.pass(&kErr, " AOTConfiguration recorded: y\n"), "");
    EXPECT_EQ(filter.pass(&kOut, "program line\n"), "program line\n");
}

TEST(JvmOutputFilter, TheEndGivesBackWhatEachStreamHolds) {
    const int kThird = 3;
    JvmOutputFilter filter(aotStatusLineStarts());
    EXPECT_EQ(filter.pass(&kErr, "Reading AOT"), "");
    EXPECT_EQ(filter.pass(&kThird, "whole line\n"), "whole line\n");  // holds nothing
    EXPECT_EQ(filter.pass(&kOut, " AOTConf"), "");
    using Held = std::vector<std::pair<const void*, std::string>>;
    EXPECT_EQ(filter.flushAll(), (Held{{&kErr, "Reading AOT"}, {&kOut, " AOTConf"}}));
    EXPECT_EQ(filter.flushAll(), Held{});  // given back once
    EXPECT_EQ(filter.flush(&kOut), "");
    // The streams go on from the start of a line.
    EXPECT_EQ(filter.pass(&kOut, "figuration recorded: x\n"), "figuration recorded: x\n");
}

TEST(JvmOutputFilter, WithoutLinesToLeaveOutEverythingPasses) {
    JvmOutputFilter filter({});
    EXPECT_EQ(passed(filter, {" AOTConfiguration recorded: x\n", "y"}), " AOTConfiguration recorded: x\ny");
}

}  // namespace
}  // namespace tovik
