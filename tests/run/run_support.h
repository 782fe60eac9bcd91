// What the tests of real processes on real files share: pairfold-convert started with its input and
// output where a test wants them, the result a whole run holds, the whole lines a failed run leaves,
// catalogues of a size, and the record counts that take each path of a run; and the headers those
// suites use.
#pragma once

#include "child_process.h"
#include "hooks.h"
#include "run.h"
#include "test_support.h"
#include "unprivileged.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cfenv>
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
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace pairfold::test {

// The names these suites use for times and paths, which `using namespace test` brings along.
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline constexpr bool sanitized = address_sanitized || thread_sanitized;

// Record counts that take the two paths of a run: this thread (under 4 MiB) and the pipeline; and
// fewer on this thread, for the cases that try many files.
inline constexpr int on_this_thread = 2000;
inline constexpr int through_the_pipeline = 30000;
inline constexpr int few_on_this_thread = 200;
inline constexpr int both_paths[] = {few_on_this_thread, through_the_pipeline};

// The catalogue's records converted without any limit: what the result of a whole run holds, from
// the conversion in memory, which shares nothing with the program's files.
inline std::string whole_result(const std::string& catalogue) { return converted_in_memory(catalogue); }

// What "dbl.sup" holds when the file stops taking bytes after `room` of them: the whole lines in them.
inline std::string whole_lines_within(const std::string& text, std::size_t room)
{
    const std::size_t feed = text.rfind('\n', room - 1);
    return feed == std::string::npos ? std::string() : text.substr(0, feed + 1);
}

// "dbl.sup" after a failure or a stop: nothing but whole lines of the result, from its start.
inline ::testing::AssertionResult whole_lines_of(const std::string& whole, const std::string& written)
{
    if (!written.empty() && written.back() != '\n')
        return ::testing::AssertionFailure() << "dbl.sup ends mid-line after " << written.size() << " bytes";
    if (whole.compare(0, written.size(), written) != 0)
        return ::testing::AssertionFailure() << "dbl.sup's " << written.size() << " bytes are not the result's first ones";
    return ::testing::AssertionSuccess();
}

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

// A line of /proc/PID/status ("SigCgt:", "SigIgn:") as a number; 0 when it is not there.
inline unsigned long long signal_mask(pid_t pid, const std::string& field)
{
    const std::string status = read_file("/proc/" + std::to_string(pid) + "/status");
    const std::size_t at = status.find("\n" + field);
    return at == std::string::npos ? 0 : std::stoull(status.substr(at + 1 + field.size()), nullptr, 16);
}
inline constexpr unsigned long long bit_of(int signal) { return 1ULL << (signal - 1); }


// A catalogue of the header and one record.
inline std::string one_record_catalogue()
{
    return std::string(header) + "\n" + record_line(RecordFields{}) + "\n";
}

// Whether another open file description of `name` is refused the lock `operation` at once.
inline bool lock_refused(const char* name, int operation)
{
    const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool refused = ::flock(fd, operation | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return refused;
}

inline constexpr const char* refused = "pairfold-convert: dbl.sup: I/O error 11.\n";

// The bundled sample's records, repeated to about `kib` KiB.
inline std::string large_catalogue(std::size_t kib)
{
    const std::string sample = read_file(PAIRFOLD_SAMPLE);
    const std::size_t body = sample.find('\n') + 1;
    std::string text = sample;
    while (text.size() < kib * 1024)
        text.append(sample, body, std::string::npos);
    return text;
}

// pairfold-convert started in the current folder, its output caught in files named after `tag`.
inline pid_t start_convert(const std::vector<std::string>& arguments, const std::string& tag)
{
    std::vector<std::string> words = {PAIRFOLD_CONVERT};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, (tag + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, 2, (tag + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&files);
    return pid;
}

inline Outcome finish(pid_t pid, const std::string& tag)
{
    int raw = 0;
    EXPECT_EQ(::waitpid(pid, &raw, 0), pid);
    Outcome o{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(tag + ".out"), read_file(tag + ".err")};
    std::filesystem::remove(tag + ".out");
    std::filesystem::remove(tag + ".err");
    return o;
}

}  // namespace pairfold::test
