// Stopping pairfold-convert: SIGINT, SIGTERM and SIGHUP, caught unless ignored at start, end a run at
// any moment, while it waits for a pipe, a FIFO, a terminal or a socket, just before the rename, or
// after a failure, by that signal; dbl.sup keeps whole lines and the earlier result stays.
#include "run_support.h"

namespace pairfold {
namespace {

using namespace test;

// A stop that comes once every line is in dbl.sup, just before the rename (the signal arrives as
// dbl.sup is closed), still stops the run: it ends by the signal and the earlier result stays.
TEST(Stops, AStopJustBeforeTheRenameKeepsTheEarlierResult)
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
TEST(Stops, AFailureAfterAStopEndsByTheSignal)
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

// SIGINT, SIGTERM and SIGHUP are caught, so that each stops the run cleanly; one that was ignored
// when the program started (nohup, a background job of some shells) stays ignored.
TEST(Stops, TheStopSignalsAreCaughtUnlessIgnoredAtStart)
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

// SIGINT, SIGTERM and SIGHUP stop a run waiting for its pipe: the program then ends by that signal,
// printing nothing, dbl.sup with whole lines, the earlier result as it was.
TEST(Stops, AStopSignalEndsARunThatWaitsForItsPipe)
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
TEST(Stops, AStopSignalAtAnyMomentLeavesWholeLines)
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

// SIGINT, SIGTERM and SIGHUP end a run that waits for a writer to open its catalogue FIFO, by that
// signal: nothing printed, no dbl.sup made, the earlier result as it was.
TEST(Stops, AStopSignalEndsARunWaitingForItsCatalogueFifo)
{
    for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(number));
        ScratchDir dir;
        ASSERT_EQ(::mkfifo("p", 0600), 0);
        write_file("Pairfold.sup", "previous\r\n");
        Running run({"p"});
        ASSERT_FALSE(run.ended_within(200ms).has_value()) << "the run did not wait for a writer";
        run.signal(number);
        const std::optional<int> status = run.ended_within(5s);
        ASSERT_TRUE(status.has_value()) << "the signal did not end the run";
        EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == number) << "status " << *status;
        EXPECT_EQ(read_file("run.out"), "");
        EXPECT_EQ(read_file("run.err"), "");
        EXPECT_FALSE(file_exists(intermediate_name));
        EXPECT_EQ(read_file("Pairfold.sup"), "previous\r\n");
    }
}

// A stop signal ends a run in the middle of reading a catalogue whose next bytes may never come: a
// terminal given as the catalogue (Ctrl-C), or a socket as standard input (SIGTERM). The run ends
// by that signal, prints nothing, and the earlier result stays.
TEST(Stops, AStopSignalEndsARunReadingATerminalOrASocket)
{
    const std::string part = numbered_catalogue(20);
    for (const bool terminal : {true, false}) {
        SCOPED_TRACE(terminal ? "a terminal" : "a socket");
        ScratchDir dir;
        write_file("Pairfold.sup", "previous\r\n");
        int ours = -1;
        int theirs = -1;
        std::vector<std::string> arguments;
        if (terminal) {
            ours = ::posix_openpt(O_RDWR | O_NOCTTY);
            ASSERT_GE(ours, 0);
            ASSERT_EQ(::grantpt(ours), 0);
            ASSERT_EQ(::unlockpt(ours), 0);
            arguments.push_back(::ptsname(ours));
        } else {
            int pair[2];
            ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
            ours = pair[0];
            theirs = pair[1];
            arguments.push_back("-");
        }
        const int number = terminal ? SIGINT : SIGTERM;
        Running run(arguments, theirs);
        if (theirs >= 0)
            ::close(theirs);
        ASSERT_EQ(::write(ours, part.data(), part.size()), static_cast<ssize_t>(part.size()));
        ASSERT_FALSE(run.ended_within(300ms).has_value()) << "the run did not wait for more: " << read_file("run.err");
        run.signal(number);
        const std::optional<int> status = run.ended_within(5s);
        ::close(ours);
        ASSERT_TRUE(status.has_value()) << "the signal did not end the run";
        EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == number) << "status " << *status;
        EXPECT_EQ(read_file("run.out"), "");
        EXPECT_EQ(read_file("run.err"), "");
        EXPECT_EQ(read_file("Pairfold.sup"), "previous\r\n");
    }
}

}  // namespace
}  // namespace pairfold
