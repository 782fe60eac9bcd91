// pairfold-convert as a script sees it: exit status, stdout, stderr.
#include "run.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace pairfold {
namespace {

using namespace test;
namespace fs = std::filesystem;

std::string catalogue_with(const char* primary)
{
    RecordFields f;
    std::string text = std::string(header) + "\n" + record_line(f) + "\n";
    f.primary = primary;
    return text + record_line(f) + "\n";
}

TEST(Cli, PrintsTheResultNameOnSuccess)
{
    const struct {
        const char* arguments;
        const char* result;
    } cases[] = {
        {"", "Pairfold.sup"},
        {"--sort --sep ' 1' --m1 7 --m2 9.5", "Pairfold_ 1s_7x9.5.sup"},
        {"--sort --sep=' 1' --m1=7 --m2=9.5", "Pairfold_ 1s_7x9.5.sup"},
        {"--m2 9.5 --sep ' 1' --m1 7 --sort", "Pairfold_ 1s_7x9.5.sup"},  // any order
        {"--sort --m1 -1 --m2=-0.5", "Pairfold_2.3s_-1x-0.5.sup"},  // a text after the option may start with "-"
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        ScratchDir dir;
        write_file(catalogue_name, catalogue_with("6"));
        const Outcome o = convert(c.arguments);
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.out, std::string(c.result) + "\n");
        EXPECT_EQ(o.err, "");
        EXPECT_TRUE(file_exists(c.result));
    }
}

// A catalogue named on the command line is read from where it is; the results go to the folder the
// work happens in, which -C changes first.
TEST(Cli, ReadsTheCatalogueGivenAndWorksInTheFolderGiven)
{
    const struct {
        const char* arguments;
        const char* catalogue;  // where the catalogue is put
        const char* result;     // where the result must appear
    } cases[] = {
        {"other.txt", "other.txt", "Pairfold.sup"},
        {"sub/cat.txt", "sub/cat.txt", "Pairfold.sup"},
        {"\"$PWD/sub/cat.txt\"", "sub/cat.txt", "Pairfold.sup"},
        {"-C sub", "sub/SAC_DSTARS.txt", "sub/Pairfold.sup"},
        {"--directory=sub", "sub/SAC_DSTARS.txt", "sub/Pairfold.sup"},
        {"-C sub -C deeper", "sub/deeper/SAC_DSTARS.txt", "sub/deeper/Pairfold.sup"},
        {"-C sub cat.txt", "sub/cat.txt", "sub/Pairfold.sup"},
        {"cat.txt -C sub --sort", "sub/cat.txt", "sub/Pairfold_2.3s_9x9.sup"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        ScratchDir dir;
        fs::create_directories("sub/deeper");
        write_file(c.catalogue, catalogue_with("6"));
        const Outcome o = convert(c.arguments);
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_TRUE(file_exists(c.result));
        EXPECT_EQ(std::distance(fs::recursive_directory_iterator("."), fs::recursive_directory_iterator()), 4)
            << "the catalogue, its result and the two folders, nothing else";
    }
}

// Every entry under the current folder, with the bytes of each regular file.
std::vector<std::string> folder_contents()
{
    std::vector<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator("."))
        entries.push_back(entry.path().string() + (entry.is_regular_file() ? ":" + read_file(entry.path().string()) : ""));
    std::sort(entries.begin(), entries.end());
    return entries;
}

TEST(Cli, AFailureNamesWhatItConcerns)
{
    const struct {
        const char* why;
        void (*make)();
        const char* arguments;
        const char* err;
        bool untouched = true;  // the folder is left exactly as it was: the run stopped before dbl.sup
    } cases[] = {
        {"a bad record", [] { write_file(catalogue_name, catalogue_with("vAR")); }, "",
         "pairfold-convert: SAC_DSTARS.txt:3: 'vAR' is not a valid floating point value.\n", false},
        {"a bad record in a catalogue given", [] { write_file("my.txt", catalogue_with("9E99")); }, "my.txt",
         "pairfold-convert: my.txt:3: Invalid floating point operation.\n", false},
        {"a bad limit", [] { write_file(catalogue_name, catalogue_with("6")); }, "--m1 '9,5'",
         "pairfold-convert: '9,5' is not a valid floating point value.\n"},
        {"an overflowing limit", [] { write_file(catalogue_name, catalogue_with("6")); }, "--m2 1E400",
         "pairfold-convert: Floating point overflow.\n"},
        {"the full stop only after a character that sorts after it", [] { write_file(catalogue_name, catalogue_with("6")); },
         "--sep 'x.'", "pairfold-convert: 'x.' is not a valid floating point value.\n"},
        {"an empty limit", [] { write_file(catalogue_name, catalogue_with("6")); }, "--sep=",
         "pairfold-convert: '' is not a valid floating point value.\n"},
        {"no catalogue", [] {}, "", "pairfold-convert: SAC_DSTARS.txt: File not found.\n"},
        {"no catalogue of the name given", [] {}, "x.txt", "pairfold-convert: x.txt: File not found.\n"},
        {"an empty catalogue name, quoted", [] {}, "''", "pairfold-convert: '': File not found.\n"},
        {"a catalogue that is a folder", [] { fs::create_directory(catalogue_name); }, "",
         "pairfold-convert: SAC_DSTARS.txt: File access denied.\n"},
        {"dbl.sup a folder",
         [] {
             write_file(catalogue_name, catalogue_with("6"));
             fs::create_directory(intermediate_name);
         },
         "", "pairfold-convert: dbl.sup: File access denied.\n"},
        {"dbl.sup a symbolic link to a device",
         [] {
             write_file(catalogue_name, catalogue_with("6"));
             fs::create_symlink("/dev/full", intermediate_name);
         },
         "", "pairfold-convert: dbl.sup: File access denied.\n"},
        {"the result's name a folder",
         [] {
             write_file(catalogue_name, catalogue_with("6"));
             fs::create_directory("Pairfold.sup");
         },
         "", "pairfold-convert: Pairfold.sup: File access denied.\n", false},
        {"a folder that is not there", [] {}, "-C nowhere", "pairfold-convert: nowhere: File not found.\n"},
        {"an empty folder name, quoted", [] {}, "-C ''", "pairfold-convert: '': File not found.\n"},
        {"a folder that is a file", [] { write_file("plain", ""); }, "-C plain",
         "pairfold-convert: plain: Invalid filename.\n"},
        {"the result's name given as the catalogue", [] { write_file("Pairfold.sup", catalogue_with("6")); },
         "Pairfold.sup", "pairfold-convert: Pairfold.sup: File access denied.\n"},
        {"the result's name a hard link to the catalogue",
         [] {
             write_file(catalogue_name, catalogue_with("6"));
             fs::create_hard_link(catalogue_name, "Pairfold_2.3s_9x9.sup");
         },
         "--sort", "pairfold-convert: Pairfold_2.3s_9x9.sup: File access denied.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        ScratchDir dir;
        c.make();
        const std::vector<std::string> before = folder_contents();
        const Outcome o = convert(c.arguments);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, c.err);
        if (c.untouched) {
            EXPECT_EQ(folder_contents(), before);
        }
    }
}

// A byte 0 ends a number where it is read, not the text a message quotes: stderr carries every byte of
// the field, the byte 0 and what follows it included.
TEST(Cli, AMessageQuotesTheWholeFieldAByteZeroIncluded)
{
    using namespace std::string_literals;
    const struct {
        const char* why;
        void (*set)(RecordFields&);
        std::string quoted;  // with the rest of the message
    } cases[] = {
        {"the tenths digit a byte 0", [](RecordFields& f) { f.ra_minutes = "35.\0"s; }, "'\0' is not a valid integer value."s},
        {"primary magnitude", [](RecordFields& f) { f.primary = "u\0F."s; }, "'u\0F.' is not a valid floating point value."s},
        {"secondary magnitude", [](RecordFields& f) { f.secondary = "\0"s; }, "'\0' is not a valid floating point value."s},
        {"separation", [](RecordFields& f) { f.separation = "x\0"s; }, "'x\0' is not a valid floating point value."s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        ScratchDir dir;
        RecordFields f;
        c.set(f);
        write_file(catalogue_name, std::string(header) + "\n" + record_line(f) + "\n");
        const Outcome o = convert("");
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err, "pairfold-convert: SAC_DSTARS.txt:2: " + c.quoted + "\n");
    }

    // A number that a byte 0 ends is read up to it: "7<0>x" is 7, a separation that passes a limit of
    // 7 and fails one of 7.1.
    ScratchDir dir;
    RecordFields f;
    f.separation = "7\0x"s;
    write_file(catalogue_name, std::string(header) + "\n" + record_line(f) + "\n");
    Outcome o = convert("--sort --sep 7 --m1 15 --m2 15");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(std::count(o.out.begin(), o.out.end(), '\n'), 1);
    EXPECT_NE(read_file("Pairfold_7s_15x15.sup"), "");
    o = convert("--sort --sep 7.1 --m1 15 --m2 15");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(read_file("Pairfold_7.1s_15x15.sup"), "");
}

// The command that runs pairfold-convert with the fault library preloaded and `faults` (shell
// assignments) set, and the outcome of running it.
std::string command_with_faults(const std::string& faults, const std::string& arguments = "")
{
    return "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0\" LD_PRELOAD='" +
           std::string(PAIRFOLD_FAULT_PRELOAD) + "' " + faults + " " + convert_program() + " " + arguments;
}
Outcome convert_with_faults(const std::string& faults, const std::string& arguments = "")
{
    return shell(command_with_faults(faults, arguments));
}

// A read that fails for good in the middle of a line: the lines before it are converted and in
// dbl.sup, the cut line is not, and nothing is renamed. On this thread (a small catalogue) and
// through the pipeline (one of 4 MiB or more) alike; there, also where the failure falls at the edge
// of a worker's range (256 KiB), just before or after it, or just past the range's first read.
TEST(Cli, ALineCutByAFailedReadIsNotConverted)
{
    const std::size_t range = 256 * 1024;
    for (const int records : {12, 30000}) {
        ScratchDir dir;
        const std::string catalogue = numbered_catalogue(records);
        write_file(catalogue_name, catalogue);
        const std::string whole = converted_in_memory(catalogue);
        std::vector<std::size_t> cuts = {first_lines(catalogue, 1 + records * 2 / 3).size() + 100};
        if (records > 12)
            cuts.insert(cuts.end(), {range - 1, range, range + 1, 3 * range + 4096 + 7});
        for (const std::size_t cut : cuts) {
            SCOPED_TRACE(std::to_string(records) + " records, cut at byte " + std::to_string(cut));
            const Outcome o = convert_with_faults("PAIRFOLD_FAULT_READ=" + std::string(catalogue_name) + ":" + std::to_string(cut));
            EXPECT_EQ(o.status, 1);
            EXPECT_EQ(o.err, "pairfold-convert: SAC_DSTARS.txt: I/O error 5.\n");
            EXPECT_FALSE(file_exists("Pairfold.sup"));
            const auto whole_lines = std::count(catalogue.begin(), catalogue.begin() + static_cast<long>(cut), '\n') - 1;
            EXPECT_EQ(read_file(intermediate_name), first_lines(whole, static_cast<int>(whole_lines)));
        }
    }
}

// Standard input that is a file read in part already (a script that read its first line): the run
// reads on from where it stands, as from a pipe, through the pipeline as on this thread.
TEST(Cli, StandardInputIsReadFromWhereItStands)
{
    for (const int records : {12, 30000}) {
        SCOPED_TRACE(std::to_string(records) + " records");
        ScratchDir dir;
        const std::string catalogue = numbered_catalogue(records);
        const std::string before = "a line that the script reads itself\n";
        write_file("input.txt", before + catalogue);
        const Outcome o = shell("{ dd bs=" + std::to_string(before.size()) + " count=1 of=/dev/null status=none; " +
                                convert_program() + " -; } < input.txt");
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_TRUE(same_text(read_file("Pairfold.sup"), converted_in_memory(catalogue)));
    }
}

// Every read of the catalogue and every write of dbl.sup starts on a 64-byte boundary, where the
// kernel copies fastest (a start a few bytes past one makes a large read several times slower): on
// this thread (a small catalogue, or one core) and through the pipeline, its workers reading their
// ranges of the file or its reader a pipe, with a line longer than a chunk among the others. The
// fault library records each call's start. The pipe is fed in whole pages, so that each read of it
// takes a whole number of them, as a real reader may not: only the read's start is the program's.
TEST(Cli, EveryReadAndWriteStartsOnA64ByteBoundary)
{
    struct Case {
        const char* name;
        int records;
        bool one_core;
        bool pipe = false;
    };
    for (const Case& c : {Case{"a small catalogue", 12, false}, Case{"through the pipeline", 30000, false},
                          Case{"through the pipeline from a pipe", 30000, false, true},
                          Case{"a large one on one core", 30000, true}}) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const std::string catalogue = numbered_catalogue(c.records);
        const std::size_t middle = first_lines(catalogue, c.records / 2).size();
        write_file(catalogue_name, catalogue.substr(0, middle) + std::string(300 * 1024, ' ') + "\n" +
                                       catalogue.substr(middle));
        const auto run = [&] {
            if (!c.pipe)
                return convert_with_faults("PAIRFOLD_FAULT_ADDRESSES=addresses.txt");
            return shell("dd if=" + std::string(catalogue_name) + " bs=4096 status=none | " +
                         command_with_faults("PAIRFOLD_FAULT_ADDRESSES=addresses.txt", "-"));
        };
        Outcome o;
        if (c.one_core) {
            const OnOneCore one_core;  // which the program inherits
            o = run();
        } else {
            o = run();
        }
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(read_file("Pairfold.sup"), converted_in_memory(read_file(catalogue_name)));
        int reads = 0;
        int writes = 0;
        std::string misaligned;
        std::istringstream log(read_file("addresses.txt"));
        for (std::string call, name, offset, count; log >> call >> name >> offset >> count;) {
            if (name != catalogue_name && name != intermediate_name && name != "pipe")
                continue;
            (call == "read" ? reads : writes) += 1;
            if (offset != "0")
                misaligned += call + " of " + name + " at 64 * k + " + offset + " (" + count + " bytes)\n";
        }
        EXPECT_GT(reads, 1);
        EXPECT_GT(writes, 0);
        EXPECT_EQ(misaligned, "");
    }
}

// A close of dbl.sup that reports an error is a failure that names dbl.sup: no rename, though every
// line reached the file.
TEST(Cli, AFailedCloseOfTheIntermediateFileIsReported)
{
    ScratchDir dir;
    write_file(catalogue_name, numbered_catalogue(5));
    const std::string whole = converted_in_memory(numbered_catalogue(5));
    const Outcome o = convert_with_faults("PAIRFOLD_FAULT_CLOSE=dbl.sup");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "pairfold-convert: dbl.sup: I/O error 5.\n");
    EXPECT_FALSE(file_exists("Pairfold.sup"));
    EXPECT_EQ(read_file(intermediate_name), whole);
}

// The result's name may be a link to the catalogue: the rename replaces the link, not the catalogue.
TEST(Cli, AResultNameLinkedToTheCatalogueIsReplacedNotFollowed)
{
    ScratchDir dir;
    write_file(catalogue_name, catalogue_with("6"));
    fs::create_symlink(catalogue_name, "Pairfold.sup");
    EXPECT_EQ(convert("").status, 0);
    EXPECT_FALSE(fs::is_symlink("Pairfold.sup"));
    EXPECT_EQ(read_file(catalogue_name), catalogue_with("6"));
}

// A name that cannot be printed is a failure (exit 1) like any failed write, but it comes after the
// rename: the result is in place, and only its name is missing from standard output.
TEST(Cli, AFailedWriteOfStandardOutputIsAFailure)
{
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    ScratchDir dir;
    write_file(catalogue_name, catalogue_with("6"));
    ASSERT_EQ(convert("").status, 0);
    const std::string result = read_file("Pairfold.sup");
    write_file("Pairfold.sup", "previous\r\n");
    for (const char* arguments : {">/dev/full", "--help >/dev/full", "--version >/dev/full"}) {
        SCOPED_TRACE(arguments);
        const Outcome o = convert(arguments);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err, "pairfold-convert: standard output: I/O error 28.\n");
    }
    EXPECT_EQ(read_file("Pairfold.sup"), result);
    EXPECT_FALSE(file_exists(intermediate_name));
}

TEST(Cli, BadUsageExitsWithTwo)
{
    ScratchDir dir;
    const struct {
        const char* arguments;
        const char* why;  // what stderr says is wrong, in getopt's words for a bad option
    } cases[] = {
        {"--frobnicate", "unrecognized option '--frobnicate'"},
        {"--sep", "option '--sep' requires an argument"},
        {"-s", "invalid option -- 's'"},
        {"--sort=yes", "option '--sort' doesn't allow an argument"},
        {"one.txt two.txt", "more than one catalogue: 'one.txt' and 'two.txt'"},
        {"-C", "option requires an argument -- 'C'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Outcome o = convert(c.arguments);
        EXPECT_EQ(o.status, 2);
        // The program is named the same in every line, getopt's included, whatever path started it.
        EXPECT_EQ(o.err.rfind(std::string("pairfold-convert: ") + c.why + "\n", 0), 0U) << o.err;
        EXPECT_NE(o.err.find("\nusage: pairfold-convert"), std::string::npos) << o.err;
        EXPECT_EQ(o.out, "");
    }
    EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 0);
}

TEST(Cli, HelpAndVersion)
{
    ScratchDir dir;
    Outcome o = convert("--help");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out.rfind("usage: pairfold-convert [OPTION]... [CATALOGUE]", 0), 0U);
    EXPECT_NE(o.out.find("--directory=DIR"), std::string::npos);
    o = convert("--version");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out.rfind("pairfold-convert ", 0), 0U);
}

}  // namespace
}  // namespace pairfold
