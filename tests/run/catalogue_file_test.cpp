// The catalogue as pairfold-convert meets it, a real process on real files: lines across the
// pipeline's chunks, a catalogue another program changes while it is read, a FIFO that waits for its
// writer, a pipe whose producer idles or sends slowly, a failed close, and "-" as standard input.
#include "run_support.h"

namespace pairfold {
namespace {

using namespace test;

// Records with blank primary magnitudes at the start of the pipeline's chunks are converted by the
// writer and go out before the chunk's own lines: a catalogue of 4 MiB or more gives the lines in
// the order of the in-memory conversion.
TEST(Catalogue, BlankPrimaryMagnitudesAcrossChunksKeepTheLinesInOrder)
{
    ScratchDir dir;
    std::string catalogue = std::string(header) + "\n";
    for (int i = 0; i < through_the_pipeline; ++i) {
        RecordFields f;
        f.name = "N " + std::to_string(i);
        f.primary = i % 4 == 0 ? "5." + std::to_string(i % 10) : "";  // three in four take the one before
        catalogue += record_line(f) + "\n";
    }
    ASSERT_GE(catalogue.size(), 4U << 20);
    write_file(catalogue_name, catalogue);
    const Outcome o = convert("");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(same_text(converted_in_memory(catalogue), read_file("Pairfold.sup")));
}

// Another program cuts the catalogue short, appends to it or rewrites it while the run reads it (the
// fault library makes the change through the file's name once part of it has been read). The run
// fails naming the catalogue; the earlier result stays, and dbl.sup, as after any failure, ends with
// a whole line (of what was read: the last record may be a cut one, or one that came later).
TEST(Catalogue, ACatalogueChangedWhileItIsReadFailsTheRun)
{
    for (const int records : {on_this_thread, through_the_pipeline}) {
        for (const char* how : {"truncate", "grow", "grow-same-time", "touch"}) {
            for (const char* name : {catalogue_name, "my.txt"}) {
                SCOPED_TRACE(std::to_string(records) + " records, " + how + ", " + name);
                ScratchDir dir;
                const std::string catalogue = numbered_catalogue(records);
                const std::string whole = whole_result(catalogue);
                write_file(name, catalogue);
                write_file("Pairfold.sup", "previous\r\n");
                const std::string due = std::to_string(catalogue.size() / 3);
                const Outcome o = shell("ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0\" LD_PRELOAD='" +
                                        std::string(PAIRFOLD_FAULT_PRELOAD) + "' PAIRFOLD_FAULT_CHANGE=" + name + ":" +
                                        due + ":" + how + " " + convert_program() + " " + name);
                EXPECT_EQ(o.status, 1);
                EXPECT_EQ(o.err, "pairfold-convert: " + std::string(name) + ": changed while it was read.\n");
                EXPECT_EQ(read_file("Pairfold.sup"), "previous\r\n");
                const std::string written = read_file(intermediate_name);
                EXPECT_TRUE(written.empty() || written.back() == '\n') << "dbl.sup ends mid-line";
                // The same bytes with a new time: the change is found at the end, once every record
                // was converted, and each of them is in dbl.sup.
                if (std::string(how) == "touch") {
                    EXPECT_TRUE(same_text(whole, written));
                }
            }
        }
    }
}

// An empty catalogue that another program fills while the run reads it (at the run's first read,
// which finds the end) is a changed one too: the empty result is not published.
TEST(Catalogue, AnEmptyCatalogueFilledDuringTheRunFailsIt)
{
    ScratchDir dir;
    write_file(catalogue_name, "");
    write_file("Pairfold.sup", "previous\r\n");
    const Outcome o = shell(preloaded("PAIRFOLD_FAULT_CHANGE=" + std::string(catalogue_name) + ":0:grow") + convert_program());
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "pairfold-convert: " + std::string(catalogue_name) + ": changed while it was read.\n");
    EXPECT_EQ(read_file("Pairfold.sup"), "previous\r\n");
    EXPECT_EQ(read_file(catalogue_name), "a line that came later\n") << "the fault library did not fill it";
}

// A catalogue whose modification time is older than its last change of status (copied with cp -p,
// unpacked by tar, or given a chmod after it was written) is not a changed one.
TEST(Catalogue, ACatalogueModifiedBeforeItsLastStatusChangeConverts)
{
    for (const int records : {on_this_thread, through_the_pipeline}) {
        SCOPED_TRACE(std::to_string(records) + " records");
        ScratchDir dir;
        const std::string catalogue = numbered_catalogue(records);
        write_file(catalogue_name, catalogue);
        const timespec long_ago[2] = {{978307200, 0}, {978307200, 0}};  // 2001
        ASSERT_EQ(::utimensat(AT_FDCWD, catalogue_name, long_ago, 0), 0);
        ::chmod(catalogue_name, 0644);
        const Outcome o = convert("");
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_TRUE(same_text(whole_result(catalogue), read_file("Pairfold.sup")));
    }
}

// A producer that sends a bad line 6 and then idles, the pipe left open: the run reports line 6 at
// once, with lines 2 to 5 in dbl.sup, rather than wait for bytes that never come (and a reader
// waiting for them does not hold up the end).
TEST(Catalogue, APipeThatIdlesAfterABadLineFailsTheRunAtOnce)
{
    ScratchDir dir;
    const std::string whole = whole_result(numbered_catalogue(4));
    std::optional<int> status;
    {
        Piped run;
        run.send(numbered_catalogue(5, 5));
        const auto sent = Clock::now();
        status = run.ended_within(5s);
        EXPECT_LT(Clock::now() - sent, 1s);
    }
    ASSERT_TRUE(status.has_value()) << "still running with the pipe open";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << "status " << *status;
    EXPECT_EQ(read_file("run.err"), "pairfold-convert: /dev/stdin:6: 'vAR' is not a valid floating point value.\n");
    EXPECT_TRUE(same_text(whole, read_file(intermediate_name)));
    EXPECT_FALSE(file_exists("Pairfold.sup"));
}

// The same where no eventfd can be made (the fault library refuses it): the run reads the pipe on
// its own thread, and still fails at once. The bad line's number is read only once another thread
// waits in poll, so that a run that kept a pipeline whose reader it cannot wake would hang, every
// time, however the threads are scheduled.
TEST(Catalogue, APipeThatIdlesAfterABadLineFailsAtOnceWithoutAnEventDescriptor)
{
    ScratchDir dir;
    const std::string whole = whole_result(numbered_catalogue(4));
    std::string catalogue = numbered_catalogue(5, 5);
    catalogue.replace(catalogue.find("vAR "), 4, "9E99");
    std::optional<int> status;
    {
        Piped run("export " + preloaded("PAIRFOLD_FAULT_EVENTFD=1 PAIRFOLD_FAULT_SLOW_NUMBER=9E99") + ";");
        run.send(catalogue);
        status = run.ended_within(5s);
    }
    ASSERT_TRUE(status.has_value()) << "still running with the pipe open";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << "status " << *status << ": " << read_file("run.err");
    EXPECT_EQ(read_file("run.err"), "pairfold-convert: /dev/stdin:6: Invalid floating point operation.\n");
    EXPECT_TRUE(same_text(whole, read_file(intermediate_name)));
}

// Lines sent a few at a time, one of them cut across two writes, give the result of the same bytes
// read from a file.
TEST(Catalogue, LinesSentSlowlyGiveTheFileResult)
{
    ScratchDir dir;
    const std::string catalogue = numbered_catalogue(40);
    const std::string whole = whole_result(catalogue);
    std::optional<int> status;
    {
        Piped run;
        for (std::size_t at = 0; at < catalogue.size(); at += 500) {
            run.send(catalogue.substr(at, 500));  // 500 bytes: most lines are cut between two sends
            std::this_thread::sleep_for(3ms);
        }
        run.close_input();
        status = run.ended_within(5s);
    }
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << read_file("run.err");
    EXPECT_EQ(read_file("run.out"), "Pairfold.sup\n");
    EXPECT_TRUE(same_text(whole, read_file("Pairfold.sup")));
}

// A catalogue FIFO is not read as empty: the run waits for its first writer and converts what it
// sends.
TEST(Catalogue, ACatalogueFifoWaitsForItsFirstWriter)
{
    ScratchDir dir;
    ASSERT_EQ(::mkfifo("p", 0600), 0);
    const std::string catalogue = numbered_catalogue(through_the_pipeline);
    Running run({"p"});
    ASSERT_FALSE(run.ended_within(300ms).has_value()) << "the run did not wait for a writer";
    {
        const int writer = ::open("p", O_WRONLY);
        ASSERT_GE(writer, 0);
        std::size_t sent = 0;
        while (sent < catalogue.size()) {
            const ssize_t n = ::write(writer, catalogue.data() + sent, catalogue.size() - sent);
            ASSERT_GT(n, 0);
            sent += static_cast<std::size_t>(n);
        }
        ::close(writer);
    }
    const std::optional<int> status = run.ended_within(10s);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << read_file("run.err");
    EXPECT_TRUE(same_text(converted_in_memory(catalogue), read_file("Pairfold.sup")));
}

// A catalogue whose close fails: the failure names the catalogue, and dbl.sup holds every record
// that was converted, which is all of them. Nothing is renamed.
TEST(Catalogue, AFailedCloseOfTheCatalogueKeepsEveryConvertedLine)
{
    for (const int records : both_paths) {
        SCOPED_TRACE(std::to_string(records) + " records");
        ScratchDir dir;
        const std::string catalogue = numbered_catalogue(records);
        write_file(catalogue_name, catalogue);
        const Outcome o = shell(preloaded("PAIRFOLD_FAULT_CLOSE=" + std::string(catalogue_name)) + convert_program());
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, "pairfold-convert: SAC_DSTARS.txt: I/O error 5.\n");
        EXPECT_FALSE(file_exists("Pairfold.sup"));
        EXPECT_TRUE(same_text(converted_in_memory(catalogue), read_file(intermediate_name)));
    }
}

// "-" is standard input, whatever it is (a file, on this thread or through the pipeline; a pipe), and
// messages call it so; "./-" is a file of that name, and /dev/stdin still works.
TEST(Catalogue, ADashIsStandardInput)
{
    for (const int records : both_paths) {
        SCOPED_TRACE(std::to_string(records) + " records");
        ScratchDir dir;
        const std::string catalogue = numbered_catalogue(records);
        const std::string whole = converted_in_memory(catalogue);
        write_file("stars.txt", catalogue);
        for (const char* arguments : {"- < stars.txt", "- < ./stars.txt --sort --sep 0 --m1 99 --m2 99",
                                      "/dev/stdin < stars.txt"}) {
            SCOPED_TRACE(arguments);
            const Outcome o = convert(arguments);
            EXPECT_EQ(o.status, 0) << o.err;
            const std::string result = o.out.substr(0, o.out.size() - 1);
            EXPECT_TRUE(same_text(whole, read_file(result)));
            std::remove(result.c_str());
        }
        Outcome o = shell("cat stars.txt | " + convert_program() + " -");
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_TRUE(same_text(whole, read_file("Pairfold.sup")));
        std::remove("Pairfold.sup");

        write_file("bad.txt", numbered_catalogue(records, records / 2));
        for (const std::string& line : {std::string("- < bad.txt"), "cat bad.txt | " + convert_program() + " -"}) {
            SCOPED_TRACE(line);
            o = line[0] == '-' ? convert(line) : shell(line);
            EXPECT_EQ(o.status, 1);
            EXPECT_EQ(o.err, "pairfold-convert: standard input:" + std::to_string(records / 2 + 1) +
                                 ": 'vAR' is not a valid floating point value.\n");
        }
        o = convert("- < /");
        EXPECT_EQ(o.err, "pairfold-convert: standard input: File access denied.\n");
    }
    ScratchDir dir;
    write_file("-", numbered_catalogue(3));
    const Outcome o = convert("./- < /dev/null");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(same_text(converted_in_memory(numbered_catalogue(3)), read_file("Pairfold.sup")));
}

}  // namespace
}  // namespace pairfold
