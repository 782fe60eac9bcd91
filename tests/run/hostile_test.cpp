// pairfold-convert among files that a careless shell line or a hostile user puts in its way: a FIFO
// as the catalogue or as dbl.sup, a socket, a dbl.sup with a second name, standard output sent into
// the run's own files, standard input as "-", a close or a cut-back that fails. Each is a real
// process on real files, on this thread (a catalogue under 4 MiB) and through the pipeline where both
// apply; the expected lines come from the catalogue converted in memory, never from the program.
#include "child_process.h"
#include "run.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace pairfold {
namespace {

using namespace test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Record counts that take the two paths of a run: this thread (under 4 MiB) and the pipeline.
constexpr int on_this_thread = 200;
constexpr int through_the_pipeline = 30000;
constexpr int both_paths[] = {on_this_thread, through_the_pipeline};

// pairfold-convert started with `arguments`, its output in run.out and run.err, its standard input
// `input` (a descriptor of this process) or else /dev/null.
class Running : public ChildProcess {
public:
    explicit Running(std::vector<std::string> arguments, int input = -1)
    {
        const std::string program = PAIRFOLD_CONVERT;
        arguments.insert(arguments.begin(), program);
        std::vector<char*> argv;
        for (std::string& a : arguments)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (input >= 0)
            posix_spawn_file_actions_adddup2(&actions, input, 0);
        else
            posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "run.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, "run.err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int spawned = ::posix_spawn(id(), program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0)
            throw std::runtime_error("cannot start pairfold-convert");
    }
};

// SIGINT, SIGTERM and SIGHUP end a run that waits for a writer to open its catalogue FIFO, by that
// signal: nothing printed, no dbl.sup made, the earlier result as it was.
TEST(Hostile, AStopSignalEndsARunWaitingForItsCatalogueFifo)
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
TEST(Hostile, AStopSignalEndsARunReadingATerminalOrASocket)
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

// A catalogue FIFO is not read as empty: the run waits for its first writer and converts what it
// sends.
TEST(Hostile, ACatalogueFifoWaitsForItsFirstWriter)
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

// A dbl.sup that is not a regular file is refused as access denied, at once: nothing is written to
// whoever reads a FIFO, nothing is renamed over the result, and the FIFO or socket stays.
TEST(Hostile, ADblSupThatIsNotARegularFileIsRefused)
{
    enum class Kind { fifo_without_reader, fifo_with_reader, socket };
    for (const int records : both_paths) {
        for (const Kind kind : {Kind::fifo_without_reader, Kind::fifo_with_reader, Kind::socket}) {
            SCOPED_TRACE(std::to_string(records) + " records, kind " + std::to_string(static_cast<int>(kind)));
            ScratchDir dir;
            write_file(catalogue_name, numbered_catalogue(records));
            write_file("Pairfold.sup", "previous\r\n");
            int reader = -1;
            int server = -1;
            if (kind == Kind::socket) {
                server = ::socket(AF_UNIX, SOCK_STREAM, 0);
                sockaddr_un address{};
                address.sun_family = AF_UNIX;
                std::strcpy(address.sun_path, intermediate_name);
                ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
                ASSERT_EQ(::listen(server, 1), 0);
            } else {
                ASSERT_EQ(::mkfifo(intermediate_name, 0600), 0);
                if (kind == Kind::fifo_with_reader)
                    reader = ::open(intermediate_name, O_RDONLY | O_NONBLOCK);
            }
            Running run({});
            const std::optional<int> status = run.ended_within(5s);
            ASSERT_TRUE(status.has_value()) << "the run waits";
            EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << "status " << *status;
            EXPECT_EQ(read_file("run.err"), "pairfold-convert: dbl.sup: File access denied.\n");
            EXPECT_EQ(read_file("Pairfold.sup"), "previous\r\n");
            struct stat st {};
            ASSERT_EQ(::lstat(intermediate_name, &st), 0);
            EXPECT_TRUE(kind == Kind::socket ? S_ISSOCK(st.st_mode) : S_ISFIFO(st.st_mode));
            if (reader >= 0) {
                char byte = 0;
                EXPECT_LE(::read(reader, &byte, 1), 0) << "the reader got lines";
                ::close(reader);
            }
            if (server >= 0)
                ::close(server);
        }
    }
}

// A regular dbl.sup with a second name (a hard link to the published result, or to any other file)
// is refused as a sharing violation before anything is emptied or renamed: both names keep their
// bytes, and stay one file.
TEST(Hostile, ADblSupWithASecondNameIsRefusedAndTouchesNothing)
{
    for (const int records : both_paths) {
        for (const char* other : {"Pairfold.sup", "notes.txt"}) {
            SCOPED_TRACE(std::to_string(records) + " records, dbl.sup also named " + other);
            ScratchDir dir;
            write_file(catalogue_name, numbered_catalogue(records));
            write_file(other, "someone's bytes\r\n");
            fs::create_hard_link(other, intermediate_name);
            const Outcome o = convert("");
            EXPECT_EQ(o.status, 1);
            EXPECT_EQ(o.err, "pairfold-convert: dbl.sup: I/O error 11.\n");
            EXPECT_TRUE(same_text("someone's bytes\r\n", read_file(other)));
            EXPECT_EQ(fs::hard_link_count(other), 2U);
            EXPECT_TRUE(fs::equivalent(other, intermediate_name));
        }
    }
}

// Past a file-size limit, a cut-back that a signal interrupts is tried again: dbl.sup still ends
// with the last whole line that reached it. (Every cut fails once with EINTR first.)
TEST(Hostile, AnInterruptedCutBackStillLeavesWholeLines)
{
    for (const int records : both_paths) {
        SCOPED_TRACE(std::to_string(records) + " records");
        ScratchDir dir;
        const std::string catalogue = numbered_catalogue(records);
        const std::string whole = converted_in_memory(catalogue);
        write_file(catalogue_name, catalogue);
        const long blocks = static_cast<long>(whole.size() / 2 / 512);
        const std::size_t room = static_cast<std::size_t>(blocks) * 512;
        ASSERT_NE(whole[room - 1], '\n') << "the limit must fall mid-line";
        const Outcome o = shell("ulimit -f " + std::to_string(blocks) + "; " + preloaded("PAIRFOLD_FAULT_TRUNCATE=1") +
                                convert_program());
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err, "pairfold-convert: dbl.sup: I/O error 27.\n");
        const std::size_t feed = whole.rfind('\n', room - 1);
        EXPECT_TRUE(same_text(whole.substr(0, feed + 1), read_file(intermediate_name)));
    }
}

// A catalogue whose close fails: the failure names the catalogue, and dbl.sup holds every record
// that was converted, which is all of them. Nothing is renamed.
TEST(Hostile, AFailedCloseOfTheCatalogueKeepsEveryConvertedLine)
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

// Standard output sent into dbl.sup or into the result is refused before anything is written, the
// message naming the file that standard output is: the printed name never lands in a result, and
// the shell's file is never published.
TEST(Hostile, StandardOutputIntoTheRunsOwnFilesIsRefused)
{
    const struct {
        const char* arguments;
        const char* file;  // what standard output is
    } cases[] = {
        {">> dbl.sup", "dbl.sup"},
        {"> dbl.sup", "dbl.sup"},
        {">> Pairfold.sup", "Pairfold.sup"},
        {"--sort >> Pairfold_2.3s_9x9.sup", "Pairfold_2.3s_9x9.sup"},
        {"--sort --sep 7 >> dbl.sup", "dbl.sup"},
    };
    for (const int records : both_paths) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(records) + " records, " + c.arguments);
            ScratchDir dir;
            write_file(catalogue_name, numbered_catalogue(records));
            for (const char* name : {"Pairfold.sup", "Pairfold_2.3s_9x9.sup", "Pairfold_7s_9x9.sup", "dbl.sup"})
                write_file(name, "previous\r\n");
            const Outcome o = convert(c.arguments);
            EXPECT_EQ(o.status, 1);
            EXPECT_EQ(o.err, "pairfold-convert: " + std::string(c.file) + ": I/O error 11.\n");
            for (const char* name : {"Pairfold.sup", "Pairfold_2.3s_9x9.sup", "Pairfold_7s_9x9.sup"})
                EXPECT_EQ(read_file(name), "previous\r\n") << name;
        }
    }
    // Output appended to another file is a plain run.
    ScratchDir dir;
    write_file(catalogue_name, numbered_catalogue(on_this_thread));
    const Outcome o = convert(">> names.txt");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(read_file("names.txt"), "Pairfold.sup\n");
}

// "-" is standard input, whatever it is (a file, on this thread or through the pipeline; a pipe), and
// messages call it so; "./-" is a file of that name, and /dev/stdin still works.
TEST(Hostile, ADashIsStandardInput)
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
