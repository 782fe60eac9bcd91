// Running a piece of a test as a user without privileges. Some refusals (a folder without search
// permission, a read-only file) never happen to root, and CI runs as root; there the work runs in a
// child that gives up root first. The child calls the code in-process after the fork, so nothing
// needs to be reachable by that user but the folders the test hands over.
#pragma once

#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string>

#include <grp.h>
#include <pwd.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pairfold::test {

// Runs `work` in a child process, as the user "nobody" when this process is root (each folder of
// `hand_over` is given to that user first) and as this user otherwise. Returns the child's exit
// status, the value `work` returned; -1 with `why` set when it could not run.
inline int run_unprivileged(const std::function<int()>& work, const std::initializer_list<std::string>& hand_over,
                            std::string& why)
{
    const passwd* user = nullptr;
    if (::geteuid() == 0) {
        user = ::getpwnam("nobody");
        if (user == nullptr) {
            why = "this suite runs as root and there is no user 'nobody' to drop to";
            return -1;
        }
        for (const std::string& folder : hand_over) {
            if (::chown(folder.c_str(), user->pw_uid, user->pw_gid) != 0) {
                why = "cannot give " + folder + " to 'nobody'";
                return -1;
            }
        }
    }
    const pid_t child = ::fork();
    if (child < 0) {
        why = "fork failed";
        return -1;
    }
    if (child == 0) {
        if (user != nullptr && (::setgroups(0, nullptr) != 0 || ::setresgid(user->pw_gid, user->pw_gid, user->pw_gid) != 0 ||
                                ::setresuid(user->pw_uid, user->pw_uid, user->pw_uid) != 0))
            std::_Exit(125);
        std::_Exit(work());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        why = "the unprivileged child did not exit normally";
        return -1;
    }
    if (WEXITSTATUS(status) == 125) {
        why = "the child could not drop to 'nobody'";
        return -1;
    }
    return WEXITSTATUS(status);
}

}  // namespace pairfold::test
