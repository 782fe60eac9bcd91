// pairfold-convert as a script sees it: exit status, stdout, stderr.
#include "run.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace pairfold {
namespace {

using namespace test;

std::string catalogue_with(const char* primary)
{
    RecordFields f;
    std::string text = std::string(header) + "\n" + record_line(f) + "\n";
    f.primary = primary;
    return text + record_line(f) + "\n";
}

TEST(Cli, PrintsTheResultNameOnSuccess)
{
    ScratchDir dir;
    write_file(catalogue_name, catalogue_with("6"));
    Outcome o = convert("");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "Pairfold.sup\n");
    EXPECT_EQ(o.err, "");

    // The quotes keep the blank in ' 1' within one argument, and the result name must keep it too.
    o = convert("--sort --sep ' 1' --m1 7 --m2 9.5");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "Pairfold_ 1s_7x9.5.sup\n");
    EXPECT_TRUE(file_exists("Pairfold_ 1s_7x9.5.sup"));
}

TEST(Cli, ReportsARunFailureOnOneLine)
{
    // A bad catalogue field is reported with file and line, a bad limit without either.
    const struct {
        const char* primary;
        const char* arguments;
        const char* err;
    } cases[] = {
        {"vAR", "", "pairfold-convert: SAC_DSTARS.txt:3: 'vAR' is not a valid floating point value.\n"},
        {"9E99", "", "pairfold-convert: SAC_DSTARS.txt:3: Invalid floating point operation.\n"},
        {"6", "--m1 '9,5'", "pairfold-convert: '9,5' is not a valid floating point value.\n"},
        {"6", "--m2 1E400", "pairfold-convert: Floating point overflow.\n"},
        // The full stop is added only after a character that sorts after it.
        {"6", "--sep 'x.'", "pairfold-convert: 'x.' is not a valid floating point value.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err);
        ScratchDir dir;
        write_file(catalogue_name, catalogue_with(c.primary));
        const Outcome o = convert(c.arguments);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, c.err);
    }
    // No catalogue is written here, so the run has nothing to open.
    ScratchDir dir;
    const Outcome o = convert("");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "pairfold-convert: File not found.\n");
}

TEST(Cli, BadUsageExitsWithTwo)
{
    ScratchDir dir;
    for (const char* arguments : {"--frobnicate", "--sep", "extra", "-s"}) {
        SCOPED_TRACE(arguments);
        const Outcome o = convert(arguments);
        EXPECT_EQ(o.status, 2);
        EXPECT_NE(o.err.find("usage: pairfold-convert"), std::string::npos) << o.err;
        EXPECT_EQ(o.out, "");
    }
    // Refused arguments must not leave an intermediate file behind.
    EXPECT_FALSE(file_exists(intermediate_name));
}

TEST(Cli, HelpAndVersion)
{
    ScratchDir dir;
    Outcome o = convert("--help");
    EXPECT_EQ(o.status, 0);
    // rfind from position 0 can match only at the start, so this checks a prefix and leaves the
    // rest free.
    EXPECT_EQ(o.out.rfind("usage: pairfold-convert", 0), 0U);
    o = convert("--version");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out.rfind("pairfold-convert ", 0), 0U);
}

}  // namespace
}  // namespace pairfold
