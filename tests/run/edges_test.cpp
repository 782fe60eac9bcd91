// pairfold-convert at the edges of real file systems and limits: a disk that fills, a file-size
// limit, a small stack, a catalogue that another program changes, a pipe whose producer pauses, and
// the signals that stop a run. Each is a real process on real files.
#include "child_process.h"
#include "hooks.h"
#include "run.h"
#include "test_support.h"
#include "unprivileged.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace pairfold {
namespace {

using namespace test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr bool sanitized = address_sanitized || thread_sanitized;

// Record counts that take the two paths of a run: this thread (under 4 MiB) and the pipeline.
constexpr int on_this_thread = 2000;
constexpr int through_the_pipeline = 30000;

// The catalogue's records converted without any limit: what the result of a whole run holds, from
// the conversion in memory, which shares nothing with the program's files.
std::string whole_result(const std::string& catalogue) { return converted_in_memory(catalogue); }

// What "dbl.sup" holds when the file stops taking bytes after `room` of them: the whole lines in them.
std::string whole_lines_within(const std::string& text, std::size_t room)
{
    const std::size_t feed = text.rfind('\n', room - 1);
    return feed == std::string::npos ? std::string() : text.substr(0, feed + 1);
}

// "dbl.sup" after a failure or a stop: nothing but whole lines of the result, from its start.
::testing::AssertionResult whole_lines_of(const std::string& whole, const std::string& written)
{
    if (!written.empty() && written.back() != '\n')
        return ::testing::AssertionFailure() << "dbl.sup ends mid-line after " << written.size() << " bytes";
    if (whole.compare(0, written.size(), written) != 0)
        return ::testing::AssertionFailure() << "dbl.sup's " << written.size() << " bytes are not the result's first ones";
    return ::testing::AssertionSuccess();
}

// A file that stops taking bytes mid-line: a file-size limit (dash's ulimit -f counts 512-byte
// blocks), with SIGXFSZ at its default action, which the program itself must ignore. The write that
// crosses the limit stores part of its bytes and the next one fails with EFBIG, as on a full disk.
// "dbl.sup" keeps exactly the whole lines that reached it, and the earlier result stays. Where a bad
// record follows, the lines before it are written first: a failed write of them is the failure
// reported, on this thread and through the pipeline alike.
TEST(Edges, AFileSizeLimitLeavesWholeLinesAndTheWriteFailureComesFirst)
{
    constexpr long just_before_the_bad_record = -1;  // the limit falls in the last line before it
    const struct {
        const char* why;
        int records;
        int bad;  // the record that is not a number, or 0
        long blocks;
        bool write_fails;
    } cases[] = {
        {"this thread, no bad record", on_this_thread, 0, 150, true},
        {"the pipeline, no bad record", through_the_pipeline, 0, 2100, true},
        {"this thread, the limit crossed just before a bad record", on_this_thread, 1500, just_before_the_bad_record, true},
        {"the pipeline, the limit crossed just before a bad record", through_the_pipeline, 25000, just_before_the_bad_record, true},
        {"this thread, a bad record within the limit", on_this_thread, 1500, 8000, false},
        {"the pipeline, a bad record within the limit", through_the_pipeline, 25000, 8000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        ScratchDir dir;
        const std::string whole = whole_result(numbered_catalogue(c.records));
        write_file(catalogue_name, numbered_catalogue(c.records, c.bad));
        write_file("Pairfold.sup", "previous\r\n");
        const std::string before_bad = c.bad > 0 ? first_lines(whole, c.bad - 1) : whole;
        const long blocks = c.blocks != just_before_the_bad_record ? c.blocks : static_cast<long>(before_bad.size() - 1) / 512;
        const std::size_t room = static_cast<std::size_t>(blocks) * 512;
        const Outcome o = shell("ulimit -f " + std::to_string(blocks) + "; " + convert_program());
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(read_file("Pairfold.sup"), "previous\r\n");
        if (c.write_fails) {
            EXPECT_EQ(o.err, "pairfold-convert: dbl.sup: I/O error 27.\n");
            ASSERT_LT(room, before_bad.size());
            ASSERT_NE(whole[room - 1], '\n') << "the limit must fall mid-line";
            EXPECT_TRUE(same_text(whole_lines_within(whole, room), read_file(intermediate_name)));
        } else {
            EXPECT_EQ(o.err, "pairfold-convert: SAC_DSTARS.txt:" + std::to_string(c.bad + 1) +
                                 ": 'vAR' is not a valid floating point value.\n");
            EXPECT_TRUE(same_text(before_bad, read_file(intermediate_name)));
        }
    }
}

// Records with blank primary magnitudes at the start of the pipeline's chunks are converted by the
// writer and go out before the chunk's own lines: a catalogue of 4 MiB or more gives the lines in
// the order of the in-memory conversion.
TEST(Edges, BlankPrimaryMagnitudesAcrossChunksKeepTheLinesInOrder)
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

// Where this process may use one core only, a large catalogue is converted on the run's own thread;
// the run's hook still gives the pipeline, and both give the same bytes.
TEST(Edges, OneUsableCoreConvertsWithoutThreads)
{
    ScratchDir dir;
    const std::string catalogue = numbered_catalogue(through_the_pipeline);
    write_file(catalogue_name, catalogue);
    cpu_set_t all;
    ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (std::size_t cpu = 0; cpu < std::size_t{CPU_SETSIZE}; ++cpu) {
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &one);
            break;
        }
    }
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);  // this thread's, which the run asks for
    int threads = 0;
    RunHooks hooks;
    hooks.starting_thread = [&](int) { ++threads; };
    std::string alone;
    std::string piped;
    int threads_alone = 0;
    try {
        run_conversion(RunInputs{}, hooks);
        alone = read_file("Pairfold.sup");
        threads_alone = std::exchange(threads, 0);
        hooks.pipeline_on_one_core = true;
        run_conversion(RunInputs{}, hooks);
        piped = read_file("Pairfold.sup");
    } catch (...) {
        ::sched_setaffinity(0, sizeof all, &all);
        throw;
    }
    ::sched_setaffinity(0, sizeof all, &all);
    EXPECT_EQ(threads_alone, 0);
    EXPECT_GE(threads, 2);  // the reader and a worker
    const std::string expected = converted_in_memory(catalogue);
    EXPECT_TRUE(same_text(expected, alone));
    EXPECT_TRUE(same_text(expected, piped));
}

// A real full disk: a small tmpfs, where one can be mounted (root, or a namespace that allows it).
TEST(Edges, AFullDiskLeavesWholeLines)
{
    for (const int records : {on_this_thread, through_the_pipeline}) {
        SCOPED_TRACE(std::to_string(records) + " records");
        ScratchDir dir;
        const std::string whole = whole_result(numbered_catalogue(records));
        write_file(catalogue_name, numbered_catalogue(records));
        fs::create_directory("small");
        if (::mount("tmpfs", "small", "tmpfs", 0, "size=96k") != 0)
            GTEST_SKIP() << "no tmpfs can be mounted here (" << std::strerror(errno) << ")";
        write_file("small/Pairfold.sup", "previous\r\n");
        const Outcome o = convert("-C small ../SAC_DSTARS.txt");
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err, "pairfold-convert: dbl.sup: I/O error 28.\n");
        const std::string written = read_file("small/dbl.sup");
        EXPECT_FALSE(written.empty());
        EXPECT_TRUE(whole_lines_of(whole, written));
        EXPECT_EQ(read_file("small/Pairfold.sup"), "previous\r\n");
        ::umount("small");
    }
}

// With a 64 KiB stack both paths work: the large tables are on the heap, and the pipeline's threads
// get stacks of that size too. Sanitizers need more stack than that for themselves.
TEST(Edges, ASmallStackIsEnough)
{
    if (sanitized)
        GTEST_SKIP() << "a sanitizer build cannot run in a 64 KiB stack";
    for (const int records : {on_this_thread, through_the_pipeline}) {
        SCOPED_TRACE(std::to_string(records) + " records");
        ScratchDir dir;
        const std::string whole = whole_result(numbered_catalogue(records));
        write_file(catalogue_name, numbered_catalogue(records));
        const Outcome o = shell("ulimit -s 64; " + convert_program());
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_TRUE(same_text(whole, read_file("Pairfold.sup")));
    }
}

// A process limit that allows no thread at all (ulimit -u below what the user already runs; as root,
// which the limit does not bind, the run is made as "nobody"): the pipeline's catalogue is converted
// on the caller's thread alone, with the same bytes.
TEST(Edges, AProcessLimitThatAllowsNoThreadLeavesTheResultAsItIs)
{
    if (sanitized)
        GTEST_SKIP() << "the sanitizers' run-time needs threads of its own";
    ScratchDir dir;
    const std::string whole = whole_result(numbered_catalogue(through_the_pipeline));
    write_file(catalogue_name, numbered_catalogue(through_the_pipeline));
    const StagedProgram program(PAIRFOLD_CONVERT);
    std::string why;
    const int status = run_unprivileged(
        [&] {
            const Outcome o = shell("bash -c \"ulimit -u 1 && exec '" + program.path() + "'\"");
            if (o.status != 0)
                std::fprintf(stderr, "status %d: %s", o.status, o.err.c_str());
            return o.status;
        },
        {dir.path()}, why);
    if (status < 0)
        GTEST_SKIP() << why;
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(same_text(whole, read_file("Pairfold.sup")));
}

// Another program cuts the catalogue short, appends to it or rewrites it while the run reads it (the
// fault library makes the change through the file's name once part of it has been read). The run
// fails naming the catalogue; the earlier result stays, and dbl.sup, as after any failure, ends with
// a whole line (of what was read: the last record may be a cut one, or one that came later).
TEST(Edges, ACatalogueChangedWhileItIsReadFailsTheRun)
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
TEST(Edges, AnEmptyCatalogueFilledDuringTheRunFailsIt)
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
TEST(Edges, ACatalogueModifiedBeforeItsLastStatusChangeConverts)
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

// A stop that comes once every line is in dbl.sup, just before the rename (the signal arrives as
// dbl.sup is closed), still stops the run: it ends by the signal and the earlier result stays.
TEST(Edges, AStopJustBeforeTheRenameKeepsTheEarlierResult)
{
    for (const int records : {on_this_thread, through_the_pipeline}) {
        SCOPED_TRACE(std::to_string(records) + " records");
        ScratchDir dir;
        write_file(catalogue_name, numbered_catalogue(records));
        write_file("Pairfold.sup", "previous\r\n");
        const Outcome o = shell("exec env " + preloaded("PAIRFOLD_FAULT_STOP_AT_CLOSE=dbl.sup") + convert_program());
        EXPECT_TRUE(ended_by(o, SIGTERM)) << "status " << o.status << ": " << o.err;
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, "");
        EXPECT_EQ(read_file("Pairfold.sup"), "previous\r\n");
    }
}

// A failure that comes after a stop (the catalogue's close fails once the signal has come) is not
// reported: the program ends by the signal, as a shell loop expects.
TEST(Edges, AFailureAfterAStopEndsByTheSignal)
{
    for (const int records : {on_this_thread, through_the_pipeline}) {
        SCOPED_TRACE(std::to_string(records) + " records");
        ScratchDir dir;
        write_file(catalogue_name, numbered_catalogue(records));
        const Outcome o = shell("exec env " + preloaded("PAIRFOLD_FAULT_STOP_AT_CLOSE=SAC_DSTARS.txt PAIRFOLD_FAULT_CLOSE=SAC_DSTARS.txt") +
                                convert_program());
        EXPECT_TRUE(ended_by(o, SIGTERM)) << "status " << o.status;
        EXPECT_EQ(o.err, "");
        EXPECT_FALSE(file_exists("Pairfold.sup"));
    }
}

// Out of memory part-way (the read after the first part of the catalogue fails so): "Out of
// memory.", and dbl.sup holds every line before the cut, as for any failure.
TEST(Edges, RunningOutOfMemoryLeavesTheLinesBefore)
{
    for (const int records : {on_this_thread, through_the_pipeline}) {
        SCOPED_TRACE(std::to_string(records) + " records");
        ScratchDir dir;
        const std::string catalogue = numbered_catalogue(records);
        const std::string whole = whole_result(catalogue);
        write_file(catalogue_name, catalogue);
        const int whole_lines = records * 2 / 3;
        const std::size_t cut = first_lines(catalogue, 1 + whole_lines).size() + 100;
        const Outcome o = shell(preloaded("PAIRFOLD_FAULT_READ=SAC_DSTARS.txt:" + std::to_string(cut) + ":nomemory") +
                                convert_program());
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err, "pairfold-convert: Out of memory.\n");
        EXPECT_TRUE(same_text(first_lines(whole, whole_lines), read_file(intermediate_name)));
        EXPECT_FALSE(file_exists("Pairfold.sup"));
    }
}

namespace {
// A line of /proc/PID/status ("SigCgt:", "SigIgn:") as a number; 0 when it is not there.
unsigned long long signal_mask(pid_t pid, const std::string& field)
{
    const std::string status = read_file("/proc/" + std::to_string(pid) + "/status");
    const std::size_t at = status.find("\n" + field);
    return at == std::string::npos ? 0 : std::stoull(status.substr(at + 1 + field.size()), nullptr, 16);
}
constexpr unsigned long long bit_of(int signal) { return 1ULL << (signal - 1); }
}  // namespace

// SIGINT, SIGTERM and SIGHUP are caught, so that each stops the run cleanly; one that was ignored
// when the program started (nohup, a background job of some shells) stays ignored.
TEST(Edges, TheStopSignalsAreCaughtUnlessIgnoredAtStart)
{
    const struct {
        const char* start;           // the shell's words before the program
        unsigned long long ignored;  // what stays ignored
    } cases[] = {{"", 0}, {"trap '' HUP;", bit_of(SIGHUP)}, {"trap '' INT TERM;", bit_of(SIGINT) | bit_of(SIGTERM)}};
    const unsigned long long all = bit_of(SIGINT) | bit_of(SIGTERM) | bit_of(SIGHUP);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        ScratchDir dir;
        ASSERT_EQ(::mkfifo("p", 0600), 0);  // nobody writes it: the run waits
        const std::string line = std::string(c.start) + " exec " + convert_program() + " p";
        char* const argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>(line.c_str()), nullptr};
        pid_t pid = 0;
        ASSERT_EQ(::posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv, environ), 0);
        unsigned long long caught = 0;
        for (int i = 0; i < 200 && (caught & (all & ~c.ignored)) != (all & ~c.ignored); ++i) {
            std::this_thread::sleep_for(10ms);
            caught = signal_mask(pid, "SigCgt:");
        }
        const unsigned long long ignored = signal_mask(pid, "SigIgn:");
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        EXPECT_EQ(caught & all, all & ~c.ignored);
        EXPECT_EQ(ignored & all, c.ignored);
    }
}

// pairfold-convert reading its standard input from a pipe that the test writes, its output in files.
class Piped : public ChildProcess {
public:
    // `limits`, when given, are shell words that set the program's limits before it starts.
    explicit Piped(const std::string& limits = "")
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            throw std::runtime_error("no pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[0], 0);
        posix_spawn_file_actions_addopen(&actions, 1, "run.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, "run.err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);  // whatever the test's own runner left open
        const std::string program = PAIRFOLD_CONVERT;
        const std::string line = limits + " exec '" + program + "' /dev/stdin";
        char* const direct[] = {const_cast<char*>(program.c_str()), const_cast<char*>("/dev/stdin"), nullptr};
        char* const through_a_shell[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>(line.c_str()), nullptr};
        const int spawned = limits.empty() ? ::posix_spawn(id(), program.c_str(), &actions, nullptr, direct, environ)
                                           : ::posix_spawn(id(), "/bin/sh", &actions, nullptr, through_a_shell, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(ends[0]);
        input_ = ends[1];
        if (spawned != 0)
            throw std::runtime_error("cannot start pairfold-convert");
    }
    ~Piped() { close_input(); }

    void send(const std::string& bytes)
    {
        ASSERT_EQ(::write(input_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    void close_input()
    {
        if (input_ >= 0)
            ::close(std::exchange(input_, -1));
    }
private:
    int input_ = -1;
};

// A producer that sends a bad line 6 and then idles, the pipe left open: the run reports line 6 at
// once, with lines 2 to 5 in dbl.sup, rather than wait for bytes that never come (and a reader
// waiting for them does not hold up the end).
TEST(Edges, APipeThatIdlesAfterABadLineFailsTheRunAtOnce)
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
TEST(Edges, APipeThatIdlesAfterABadLineFailsAtOnceWithoutAnEventDescriptor)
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
TEST(Edges, LinesSentSlowlyGiveTheFileResult)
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

// SIGINT, SIGTERM and SIGHUP stop a run waiting for its pipe: the program then ends by that signal,
// printing nothing, dbl.sup with whole lines, the earlier result as it was.
TEST(Edges, AStopSignalEndsARunThatWaitsForItsPipe)
{
    for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(number));
        ScratchDir dir;
        write_file("Pairfold.sup", "previous\r\n");
        const std::string catalogue = numbered_catalogue(10);
        const std::string whole = whole_result(catalogue);
        write_file("Pairfold.sup", "previous\r\n");
        std::optional<int> status;
        {
            Piped run;
            run.send(first_lines(catalogue, 6));
            std::this_thread::sleep_for(100ms);  // the lines are read: the run waits for more
            run.signal(number);
            status = run.ended_within(5s);
        }
        ASSERT_TRUE(status.has_value()) << "the signal did not end the run";
        EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == number) << "status " << *status;
        EXPECT_EQ(read_file("run.out"), "");
        EXPECT_EQ(read_file("run.err"), "");
        EXPECT_TRUE(whole_lines_of(whole, read_file(intermediate_name)));
        EXPECT_EQ(read_file("Pairfold.sup"), "previous\r\n");
    }
}

// A stop signal at any moment of a run on a large file: the program either finished (its result in
// place, exit 0) or ends by the signal with dbl.sup holding whole lines and the earlier result as it
// was. The moments are spread over a run's length as just measured; on a machine busy enough that
// none of a round's came while lines were being written, another round is measured and tried, up to
// four.
TEST(Edges, AStopSignalAtAnyMomentLeavesWholeLines)
{
    ScratchDir dir;
    const std::string catalogue = numbered_catalogue(200000);  // 34 MB
    const std::string whole = whole_result(catalogue);
    write_file(catalogue_name, catalogue);
    int stopped_mid_run = 0;
    for (int round = 0; round < 4 && stopped_mid_run == 0; ++round) {
        const auto started = Clock::now();
        ASSERT_EQ(convert("").status, 0);
        const auto duration = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started);
        constexpr int runs = 24;
        for (int i = 0; i < runs; ++i) {
            const auto delay = duration * (i + 1) / runs;
            SCOPED_TRACE("round " + std::to_string(round) + ", SIGTERM after " + std::to_string(delay.count()) + " us");
            write_file("Pairfold.sup", "previous\r\n");
            std::remove(intermediate_name);
            pid_t pid = 0;
            const std::string program = PAIRFOLD_CONVERT;
            char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
            ASSERT_EQ(::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ), 0);
            posix_spawn_file_actions_destroy(&actions);
            std::this_thread::sleep_for(delay);
            ::kill(pid, SIGTERM);
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            if (WIFEXITED(status)) {
                EXPECT_EQ(WEXITSTATUS(status), 0);
                EXPECT_TRUE(same_text(whole, read_file("Pairfold.sup")));
                continue;
            }
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
            EXPECT_EQ(read_file("Pairfold.sup"), "previous\r\n");
            if (file_exists(intermediate_name)) {
                const std::string written = read_file(intermediate_name);
                EXPECT_TRUE(whole_lines_of(whole, written));
                // Stopped mid-run: some lines written, not all of them.
                stopped_mid_run += !written.empty() && written.size() < whole.size() ? 1 : 0;
            }
        }
    }
    EXPECT_GT(stopped_mid_run, 0) << "no signal came while lines were being written";
}

}  // namespace
}  // namespace pairfold
