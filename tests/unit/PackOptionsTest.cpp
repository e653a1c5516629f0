// tovik-pack's command line: every option read from its table, and a
// refusal for each way a command line can be wrong.
#include "pack/PackOptions.h"

#include "PackTestSupport.h"

namespace tovik {
namespace {

using pack::PackOptions;
using Args = std::vector<std::wstring>;

// Every option that takes a value is given separately from its value, --utf8 as a bare flag, and
// the two files come last.
TEST(PackOptions, ReadsEveryOptionAndTheTwoFiles) {
    const PackOptions o = PackOptions::parse(
        {L"--icon", L"app.ico", L"--version", L"1.2", L"--product-version", L"1.2 beta", L"--product-name", L"Report",
         L"--file-description", L"Report viewer", L"--company", L"ACME", L"--copyright", L"(c) ACME",
         L"--original-filename", L"report.exe", L"--internal-name", L"rep", L"--execution-level",
         L"REQUIREADMINISTRATOR", L"--utf8", L"--lap", L"report.lap", L"in.exe", L"out.exe"});
    EXPECT_EQ(o.input, L"in.exe");
    EXPECT_EQ(o.output, L"out.exe");
    EXPECT_EQ(o.icon, L"app.ico");
    EXPECT_EQ(o.version, L"1.2");
    EXPECT_EQ(o.productVersion, L"1.2 beta");
    EXPECT_EQ(o.productName, L"Report");
    EXPECT_EQ(o.fileDescription, L"Report viewer");
    EXPECT_EQ(o.company, L"ACME");
    EXPECT_EQ(o.copyright, L"(c) ACME");
    EXPECT_EQ(o.originalFilename, L"report.exe");
    EXPECT_EQ(o.internalName, L"rep");
    EXPECT_EQ(o.executionLevel, L"requireAdministrator");  // as the manifest spells it
    EXPECT_EQ(o.lap, L"report.lap");
    EXPECT_TRUE(o.utf8);
    EXPECT_FALSE(o.help);
    // True here because version options were given.
    EXPECT_TRUE(o.describesVersion());
}

TEST(PackOptions, FilesMayComeFirstValuesAfterAnEqualsSignAndDashedNamesAfterTwoDashes) {
    // The value of --icon is split at the first equals sign only. After "--", "-out.exe" is a
    // file, not an unknown option.
    const PackOptions o = PackOptions::parse({L"in.exe", L"--icon=a=b.ico", L"--", L"-out.exe"});
    EXPECT_EQ(o.input, L"in.exe");
    EXPECT_EQ(o.output, L"-out.exe");
    EXPECT_EQ(o.icon, L"a=b.ico");
    // Only --icon was given, and it does not describe the version; --utf8 is off when absent.
    EXPECT_FALSE(o.describesVersion());
    EXPECT_FALSE(o.utf8);
    // The execution level also takes the equals form, and its correct spelling is kept as written.
    EXPECT_EQ(PackOptions::parse({L"in.exe", L"out.exe", L"--execution-level=asInvoker"}).executionLevel, L"asInvoker");
}

TEST(PackOptions, AnyOneVersionOptionDescribesTheApplication) {
    for (const wchar_t* option : {L"--version", L"--product-version", L"--product-name", L"--file-description",
                                  L"--company", L"--copyright", L"--original-filename", L"--internal-name"}) {
        // The value "1" works for every option, including --version, where it is a valid one-part
        // version.
        EXPECT_TRUE(PackOptions::parse({option, L"1", L"in.exe", L"out.exe"}).describesVersion()) << option;
    }
    for (const Args& others : {Args{L"--icon", L"a.ico"}, Args{L"--lap", L"a.lap"}, Args{L"--utf8"},
                               Args{L"--execution-level", L"asInvoker"}}) {
        // The table's entries are const, so the files are appended to a copy.
        Args args = others;
        args.insert(args.end(), {L"in.exe", L"out.exe"});
        EXPECT_FALSE(PackOptions::parse(args).describesVersion()) << others[0];
    }
}

TEST(PackOptions, HelpAnywhereAsksForTheUsageAlone) {
    // Help wins over errors that would otherwise be refused: an unknown option before it, or more
    // than two files around it.
    for (const Args& args : {Args{L"--help"}, Args{L"-h"}, Args{L"--bogus", L"--help"}, Args{L"in.exe", L"--help", L"x", L"y", L"z"}}) {
        EXPECT_TRUE(PackOptions::parse(args).help);
    }
    const std::wstring usage = PackOptions::usage();
    // Some options are checked together with their placeholder, so the usage must show those
    // arguments as written here.
    for (const wchar_t* option : {L"--icon FILE", L"--version A[.B[.C[.D]]]", L"--product-version", L"--product-name",
                                  L"--file-description", L"--company", L"--copyright", L"--original-filename",
                                  L"--internal-name", L"--execution-level LEVEL", L"--utf8", L"--lap FILE", L"--help"})
        EXPECT_TRUE(test::contains(usage, option)) << std::wstring(option).size();
}

// Refusals about the shape of the command line end with the --help hint; repeated options, a bad
// execution level and a bad version do not.
TEST(PackOptions, RefusesAWrongCommandLine) {
    const std::wstring help = L" (tovik-pack --help shows the usage)";
    const struct {
        Args args;
        std::wstring message;
    } cases[] = {
        {{}, L"INPUT and OUTPUT are both needed" + help},
        {{L"in.exe"}, L"INPUT and OUTPUT are both needed" + help},
        {{L"in.exe", L"out.exe", L"more.exe"}, L"one INPUT and one OUTPUT are taken, not also more.exe" + help},
        {{L"--iconn", L"a.ico", L"in.exe", L"out.exe"}, L"unknown option --iconn" + help},
        {{L"-i", L"a.ico", L"in.exe", L"out.exe"}, L"unknown option -i" + help},
        {{L"in.exe", L"out.exe", L"--icon"}, L"--icon needs a value" + help},
        {{L"--icon", L"a.ico", L"--icon", L"b.ico", L"in.exe", L"out.exe"}, L"--icon is given twice"},
        {{L"--utf8", L"--utf8", L"in.exe", L"out.exe"}, L"--utf8 is given twice"},
        {{L"--utf8=yes", L"in.exe", L"out.exe"}, L"unknown option --utf8" + help},
        {{L"--execution-level", L"admin", L"in.exe", L"out.exe"},
         L"unknown execution level admin: asInvoker, highestAvailable or requireAdministrator"},
        {{L"--version", L"1.x", L"in.exe", L"out.exe"},
         L"--version 1.x is not a version A[.B[.C[.D]]] of numbers 0 to 65535: it holds something other than digits and dots"},
        {{L"--version", L"70000", L"in.exe", L"out.exe"},
         L"--version 70000 is not a version A[.B[.C[.D]]] of numbers 0 to 65535: a part is beyond 65535"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(test::refusalOf([&] { PackOptions::parse(c.args); }), c.message) << c.args.size();
}

}  // namespace
}  // namespace tovik
