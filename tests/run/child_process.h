// A program a test started (POSIX systems): it can be signalled and waited for with a time limit,
// and it is killed when the test lets it go while it still runs, so that no test leaves one behind.
#pragma once

#include <chrono>
#include <csignal>
#include <optional>
#include <thread>

#include <sys/types.h>
#include <sys/wait.h>

namespace pairfold::test {

class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    // Where posix_spawn puts the process id.
    pid_t* id() { return &pid_; }
    void signal(int number) { ::kill(pid_, number); }

    // The wait status once the program has ended, or nothing when it still runs after `limit`.
    std::optional<int> ended_within(std::chrono::milliseconds limit)
    {
        const auto until = std::chrono::steady_clock::now() + limit;
        do {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return status;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        } while (std::chrono::steady_clock::now() < until);
        return std::nullopt;
    }

private:
    pid_t pid_ = -1;
};

}  // namespace pairfold::test
