// The whole run in a scratch folder: filter, naming, files on success and on every failure that can be
// made here, the blank-line rule, and the real catalogue when it is at hand.
#include "failure.h"
#include "hooks.h"
#include "run.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>


namespace pairfold {
namespace {

using namespace test;
namespace fs = std::filesystem;

// A catalogue of the header and these records, LF line ends.
std::string catalogue(const std::vector<RecordFields>& records, const char* line_end = "\n")
{
    std::string text = std::string(header) + line_end;
    for (const auto& r : records)
        text += record_line(r) + line_end;
    return text;
}

RecordFields pair(const char* name, const char* separation, const char* primary, const char* secondary)
{
    RecordFields f;
    f.name = name;
    f.separation = separation;
    f.primary = primary;
    f.secondary = secondary;
    return f;
}

// The lines of a result file, each checked to end in CR LF.
std::vector<std::string> result_lines(const std::string& name)
{
    const std::string text = read_file(name);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        EXPECT_NE(end, std::string::npos) << "the last line of " << name << " has no CR LF";
        if (end == std::string::npos)
            break;
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// The names the record lines of a result begin field 8 with, in order.
std::vector<std::string> names_in(const std::string& file)
{
    std::vector<std::string> names;
    for (const auto& line : result_lines(file)) {
        std::size_t comma = 0;
        for (int i = 0; i < 7; ++i)
            comma = line.find(',', comma) + 1;
        names.push_back(line.substr(comma, line.find('/', comma) - comma));
    }
    return names;
}

struct RunFailure {
    std::string message;
    long line = 0;
};

RunFailure failure_of(const RunInputs& inputs)
{
    try {
        run_conversion(inputs);
    } catch (const Failure& failure) {
        return {failure.message(), failure.line()};
    }
    ADD_FAILURE() << "the run was expected to fail";
    return {};
}

RunInputs sorted(std::string sep = "2.3", std::string m1 = "9", std::string m2 = "9")
{
    RunInputs in;
    in.sort = true;
    in.separation_limit = std::move(sep);
    in.primary_limit = std::move(m1);
    in.secondary_limit = std::move(m2);
    return in;
}

TEST(Run, WithTheFilterOffWritesEveryRecordAndReplacesTheOldResult)
{
    ScratchDir dir;
    write_file(catalogue_name, catalogue({pair("A", "1", "5", "6"), pair("B", "", "var", "")}));
    write_file("Pairfold.sup", "old result\r\n");
    write_file(intermediate_name, std::string(5000, '#'));  // a longer one left behind is emptied first
    EXPECT_EQ(run_conversion(RunInputs{}), "Pairfold.sup");
    EXPECT_EQ(read_file("Pairfold.sup"),
              "05,35.2,0,-05,23,0,50,A/XYZ 345,Double/_AB=1\"_mag_5x6_PA123_SAO987_WIDE PAIR,-98\r\n"
              "05,35.2,0,-05,23,0,var,B/XYZ 345,Double/_AB=_\"_mag_varx__PA123_SAO987_WIDE PAIR,-98\r\n");
    EXPECT_FALSE(file_exists(intermediate_name));
}

TEST(Run, TheFilterKeepsPairsWithinTheLimitsEqualValuesIncluded)
{
    ScratchDir dir;
    write_file(catalogue_name, catalogue({
                                   pair("edge", "2.3", "9.0", "9.0"),      // equal values pass
                                   pair("close", "2.2", "5", "5"),
                                   pair("faint1", "10", "9.1", "5"),
                                   pair("faint2", "10", "5", "9.1"),
                                   pair("nosep", "", "5", "5"),            // a blank separation is 0
                                   pair("nosec", "10", "5", ""),           // a blank secondary is 15
                                   pair("varsec", "10", "5", "var"),
                                   pair("varpri", "10", "var", "5"),
                                   pair("inherit", "10", "", "5"),         // takes var from varpri
                                   pair("bright", "10", "-1.5", "2"),
                               }));

    EXPECT_EQ(run_conversion(sorted()), "Pairfold_2.3s_9x9.sup");
    EXPECT_EQ(names_in("Pairfold_2.3s_9x9.sup"), (std::vector<std::string>{"edge", "bright"}));

    EXPECT_EQ(run_conversion(sorted("0", "15", "15")), "Pairfold_0s_15x15.sup");
    EXPECT_EQ(names_in("Pairfold_0s_15x15.sup"),
              (std::vector<std::string>{"edge", "close", "faint1", "faint2", "nosep", "nosec", "varsec", "varpri",
                                        "inherit", "bright"}));
    EXPECT_EQ(run_conversion(sorted("1E-400", "14.9", "15")), "Pairfold_1E-400s_14.9x15.sup")
        << "a limit that reads as 0 still drops nothing with separation 0";
    EXPECT_EQ(names_in("Pairfold_1E-400s_14.9x15.sup"),
              (std::vector<std::string>{"edge", "close", "faint1", "faint2", "nosep", "nosec", "varsec", "bright"}));
}

TEST(Run, NamesTheResultFromTheLimitTextsAsTyped)
{
    ScratchDir dir;
    write_file(catalogue_name, catalogue({pair("A", "1", "5", "6")}));
    EXPECT_EQ(run_conversion(sorted(" 2.3", "9.", "+9")), "Pairfold_ 2.3s_9.x+9.sup");
    EXPECT_TRUE(result_lines("Pairfold_ 2.3s_9.x+9.sup").empty()) << "no record passed: an empty result";
    // A limit text goes into the name only up to its first byte 0 (it reads as the text up to there too).
    EXPECT_EQ(run_conversion(sorted(std::string("0.5\0/../x", 9))), "Pairfold_0.5s_9x9.sup");
    EXPECT_EQ(result_lines("Pairfold_0.5s_9x9.sup").size(), 1U);
    // Texts with the filter off do not reach the name.
    RunInputs off = sorted("0.5", "7", "7");
    off.sort = false;
    EXPECT_EQ(run_conversion(off), "Pairfold.sup");
}

TEST(Run, ABadLimitTouchesNoFile)
{
    const struct {
        RunInputs inputs;
        const char* message;
    } cases[] = {
        {sorted("2,3"), "'2,3' is not a valid floating point value"},
        {[] { RunInputs in; in.separation_limit = "2,3"; return in; }(),  // read with the filter off too
         "'2,3' is not a valid floating point value"},
        {sorted("x", "y", "z"), "'x' is not a valid floating point value"},  // separation limit read first
        {sorted("2.3", "", "z"), "'' is not a valid floating point value"},
        {sorted("2.3", "9", "1E400"), "Floating point overflow"},
        {sorted("1.2E4932"), "'1.2E4932' is not a valid floating point value"},  // beyond extended
        {sorted("2.3", "9 \xc3\xa4"), "'9 \xc3\xa4' is not a valid floating point value"},  // UTF-8 as typed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        ScratchDir dir;
        write_file(catalogue_name, catalogue({pair("A", "1", "5", "6")}));
        write_file(intermediate_name, "older intermediate");
        EXPECT_EQ(failure_of(c.inputs).message, c.message);
        EXPECT_EQ(read_file(intermediate_name), "older intermediate");
        EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 2);
    }
    ScratchDir dir;  // no catalogue at all: the limit still fails first
    EXPECT_EQ(failure_of(sorted("bad")).message, "'bad' is not a valid floating point value");
}

TEST(Run, ACatalogueThatCannotBeOpenedCreatesNoIntermediateFile)
{
    {
        ScratchDir dir;
        EXPECT_EQ(failure_of(RunInputs{}).message, "File not found");
        EXPECT_FALSE(file_exists(intermediate_name));
    }
    {
        ScratchDir dir;
        fs::create_directory(catalogue_name);
        EXPECT_EQ(failure_of(RunInputs{}).message, "File access denied");
        EXPECT_FALSE(file_exists(intermediate_name));
    }
#ifndef _WIN32  // symbolic links, as POSIX systems make them
    {
        ScratchDir dir;
        fs::create_symlink("nowhere/SAC_DSTARS.txt", catalogue_name);
        EXPECT_EQ(failure_of(RunInputs{}).message, "File not found");
    }
    {
        ScratchDir dir;
        write_file("plain", "");
        fs::create_symlink("plain/SAC_DSTARS.txt", catalogue_name);  // a path through a file
        EXPECT_EQ(failure_of(RunInputs{}).message, "Invalid filename");
    }
#endif
}

TEST(Run, IntermediateFileFaults)
{
    {
        ScratchDir dir;
        write_file(catalogue_name, catalogue({pair("A", "1", "5", "6")}));
        fs::create_directory(intermediate_name);
        EXPECT_EQ(failure_of(RunInputs{}).message, "File access denied");
    }
#ifndef _WIN32
    {
        ScratchDir dir;
        write_file(catalogue_name, catalogue({pair("A", "1", "5", "6")}));
        fs::create_symlink("/dev/full", intermediate_name);  // never followed, even to a device
        EXPECT_EQ(failure_of(RunInputs{}).message, "File access denied");
        EXPECT_FALSE(file_exists("Pairfold.sup"));
    }
#endif
}

TEST(Run, AFailedRenameIsReportedAndTheResultStaysInTheIntermediateFile)
{
    ScratchDir dir;
    write_file(catalogue_name, catalogue({pair("A", "1", "5", "6"), pair("B", "1", "5", "6")}));
    fs::create_directory("Pairfold.sup");
    write_file("Pairfold.sup/inside", "kept");
    EXPECT_EQ(failure_of(RunInputs{}).message, "File access denied");
    EXPECT_EQ(result_lines(intermediate_name).size(), 2U);
    EXPECT_EQ(read_file("Pairfold.sup/inside"), "kept");
}

TEST(Run, ARecordFailureKeepsTheLinesBeforeItAndTheOldResult)
{
    ScratchDir dir;
    write_file("Pairfold.sup", "previous\r\n");
    write_file(catalogue_name, catalogue({pair("A", "1", "5", "6"), pair("B", "1", "5", "6"),
                                          pair("C", "1", "vAR", "6"), pair("D", "1", "5", "6")}));
    const RunFailure failure = failure_of(RunInputs{});
    EXPECT_EQ(failure.message, "'vAR' is not a valid floating point value");
    EXPECT_EQ(failure.line, 4) << "the header is line 1";
    EXPECT_EQ(names_in(intermediate_name), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(read_file("Pairfold.sup"), "previous\r\n");
}

TEST(Run, EachRunStartsAfresh)
{
    ScratchDir dir;
    write_file(catalogue_name, catalogue({pair("A", "1", "5", "6")}));
    run_conversion(RunInputs{});
    // The remembered primary magnitude does not carry over from the run before.
    write_file(catalogue_name, catalogue({pair("B", "1", "", "6")}));
    const RunFailure failure = failure_of(RunInputs{});
    EXPECT_EQ(failure.message, "'' is not a valid floating point value");
    EXPECT_EQ(failure.line, 2);
}

TEST(Run, LineEndsAndTheEndMarkOfTheCatalogue)
{
    ScratchDir dir;
    const std::vector<RecordFields> records = {pair("A", "1", "5", "6"), pair("B", "1", "7", "8")};
    write_file(catalogue_name, catalogue(records));
    run_conversion(RunInputs{});
    const std::string with_lf = read_file("Pairfold.sup");

    write_file(catalogue_name, catalogue(records, "\r\n"));
    run_conversion(RunInputs{});
    EXPECT_EQ(read_file("Pairfold.sup"), with_lf) << "CR LF and LF catalogues give the same result";

    // Byte 26 after column 24 of the second record ends the input: that record keeps its first 24
    // columns, the rest reads as blank, and nothing after the mark is read.
    std::string marked = catalogue(records);
    marked.insert(marked.find(record_line(records[1])) + 24, "\x1a");
    write_file(catalogue_name, marked + record_line(pair("C", "1", "1", "1")) + "\n");
    run_conversion(RunInputs{});
    const auto lines = result_lines("Pairfold.sup");
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_TRUE(same_text(R"(05,    ,0,   ,  ,0,50,B/,Double/__"_mag_5x__PA_,-98)", lines[1]));
}

TEST(Run, EmptyAndBlankLinesAreNotRecords)
{
    ScratchDir dir;
    // A trailing empty line (a second line end), a blank line between records, a header-only file.
    write_file(catalogue_name, std::string(header) + "\n" + record_line(pair("A", "1", "6.0", "6")) + "\n" +
                                   std::string(200, ' ') + "\n\n" + record_line(pair("B", "1", "", "6")) + "\n\n");
    run_conversion(RunInputs{});
    const auto lines = result_lines("Pairfold.sup");
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_NE(lines[1].find("_mag_6.0x6_"), std::string::npos)
        << "blank lines leave the remembered primary magnitude as it was: " << lines[1];

    write_file(catalogue_name, std::string(header) + "\r\n");
    run_conversion(RunInputs{});
    EXPECT_EQ(read_file("Pairfold.sup"), "");
    write_file(catalogue_name, "");
    run_conversion(RunInputs{});
    EXPECT_EQ(read_file("Pairfold.sup"), "");

    // Blank lines still count for the line number of a failure.
    write_file(catalogue_name, std::string(header) + "\n\n   \n" + record_line(pair("C", "1", "", "6")) + "\n");
    EXPECT_EQ(failure_of(RunInputs{}).line, 4);
}

// The bundled sample against its results, checked line by line by hand when they were committed.
TEST(Run, ConvertsTheBundledSampleToItsCommittedResults)
{
    ScratchDir dir;
    fs::copy_file(PAIRFOLD_SAMPLE, catalogue_name);
    const fs::path expected = fs::path(PAIRFOLD_TEST_DATA);
    ASSERT_EQ(run_conversion(RunInputs{}), "Pairfold.sup");
    EXPECT_TRUE(same_text(read_file((expected / "sample-Pairfold.sup").string()), read_file("Pairfold.sup")));
    ASSERT_EQ(run_conversion(sorted()), "Pairfold_2.3s_9x9.sup");
    EXPECT_TRUE(same_text(read_file((expected / "sample-Pairfold_2.3s_9x9.sup").string()),
                          read_file("Pairfold_2.3s_9x9.sup")));
}

// The real catalogue, run through whole; a few of its lines were worked out by hand from the layout.
TEST(Run, ConvertsTheRealCatalogue)
{
    const fs::path real = fs::path(PAIRFOLD_SHARED_DATA) / "double-stars-4.0.txt";
    if (!fs::exists(real))
        GTEST_SKIP() << real << " is not here";
    ScratchDir dir;
    fs::copy_file(real, catalogue_name);
    ASSERT_EQ(run_conversion(RunInputs{}), "Pairfold.sup");
    const auto lines = result_lines("Pairfold.sup");
    ASSERT_EQ(lines.size(), 2162U);
    const struct {
        std::size_t index;  // 0 is the catalogue's line 2
        const char* line;
    } by_hand[] = {
        {0, R"(00,04.6,0,+42,06,0,70,STT514/,Double/_5.3"_mag_7x9.5_PA168,-98)"},
        {1, R"(00,04.7,0,+34,16,0,80,STF3056/,Double/_AB=0.6"_mag_8x8_PA148_SAO53617_K0,-98)"},
        // A blank primary magnitude takes the one of the record before.
        {2, R"(00,04.7,0,+34,16,0,80,STF3056/,Double/_ABxC=95.7"_mag_8x9.7_PA238_SAO53617,-98)"},
        {3, R"(00,04.7,0,+43,33,0,var,SUAnd/,Double/_15"_mag_varx13_PA280_CoCo; Primary is carbon star; mag var 8.0-8.5,-98)"},
        {464, R"(02,19.3,0,-02,59,0,20,OmicronCet/Mira,Double/_AB=73.1"_mag_2x12_PA85_SAO129835_M,-98)"},
        {494, R"(06,45.1,0,-16,43,0,-15,AlphaCMa/Sirius,Double/_7.4"_mag_-1.5x8.5_PA104_SAO151881_Opening; 2010 sep 9.0s ; PA 90 deg; 2014 10s PA 81; difficult,-98)"},
        {936, R"(16,35.2,0,+37,21,0,var,WHer/,Double/_6.4"_mag_7.3xvar_PA331_M,-98)"},
    };
    for (const auto& row : by_hand) {
        SCOPED_TRACE("output line " + std::to_string(row.index + 1));
        EXPECT_TRUE(same_text(row.line, lines[row.index]));
    }
    // With the default limits, 960 records pass (counted separately with a short script over the file).
    ASSERT_EQ(run_conversion(sorted()), "Pairfold_2.3s_9x9.sup");
    EXPECT_EQ(result_lines("Pairfold_2.3s_9x9.sup").size(), 960U);
}

}  // namespace
}  // namespace pairfold

namespace pairfold {
namespace {

// A test's hooks reach the run on every system, at their moments and once each: "dbl.sup" open but
// empty of this run's lines, then both files ready, then "dbl.sup" whole and not yet renamed; the
// pipeline's threads for a catalogue large enough to take it.
TEST(Run, ItsHooksComeAtTheirMomentsInOrder)
{
    test::ScratchDir dir;
    const std::string catalogue = test::numbered_catalogue(70000);  // over 4 MiB: the pipeline
    test::write_file(catalogue_name, catalogue);
    std::vector<std::string> seen;
    RunHooks hooks;
    hooks.output_opened = [&] { seen.push_back("opened"); };
    hooks.files_ready = [&] { seen.push_back("ready"); };
    hooks.output_closed = [&] {
        seen.push_back("closed " + std::to_string(std::filesystem::file_size(intermediate_name) > 0));
    };
    int threads = 0;
    hooks.starting_thread = [&](int) { ++threads; };
    hooks.pipeline_on_one_core = true;  // the threads below on a machine of one core too
    ASSERT_GT(catalogue.size(), std::size_t{4} << 20);
    EXPECT_EQ(run_conversion(RunInputs{}, hooks), "Pairfold.sup");
    EXPECT_EQ(seen, (std::vector<std::string>{"opened", "ready", "closed 1"}));
    EXPECT_GE(threads, 2);  // the reader and a worker at least
    EXPECT_FALSE(std::filesystem::exists(intermediate_name));
}

}  // namespace
}  // namespace pairfold
