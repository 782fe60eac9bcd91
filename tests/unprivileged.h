// Running a piece of a test as a user without privileges. Some refusals (a folder without search
// permission, a read-only file) never happen to root, and CI runs as root; there the work runs in a
// child that gives up root first. The child calls the code in-process after the fork, so nothing
// needs to be reachable by that user but the folders the test hands over, and any program the child
// starts: the build tree may lie where that user cannot enter (root's home is mode 0700), so such a
// program is run from a StagedProgram.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include <grp.h>
#include <pwd.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pairfold::test {

// A copy of a program in a folder of its own that anyone may enter and run from, removed with it.
class StagedProgram {
public:
    explicit StagedProgram(const std::string& program)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "pairfold-staged-XXXXXX").string();
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (::mkdtemp(name.data()) == nullptr)
            throw std::runtime_error("no folder to stage " + program + " in");
        folder_ = name.data();
        namespace fs = std::filesystem;
        const fs::perms anyone_may_run = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec;
        fs::permissions(folder_, anyone_may_run);
        path_ = (fs::path(folder_) / fs::path(program).filename()).string();
        fs::copy_file(program, path_);
        fs::permissions(path_, anyone_may_run);
    }
    StagedProgram(const StagedProgram&) = delete;
    StagedProgram& operator=(const StagedProgram&) = delete;
    ~StagedProgram()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    const std::string& path() const { return path_; }
    // The first folder above the program's own that does not let anyone through (the temporary
    // folder may lie in root's home, as in a package build as root), or "" when there is none.
    std::string closed_folder() const
    {
        for (std::filesystem::path up = std::filesystem::path(folder_).parent_path(); !up.empty();
             up = up.parent_path()) {
            std::error_code failed;
            const auto perms = std::filesystem::status(up, failed).permissions();
            if (failed || (perms & std::filesystem::perms::others_exec) == std::filesystem::perms::none)
                return up.string();
            if (up == up.root_path())
                break;
        }
        return "";
    }

private:
    std::string folder_;
    std::string path_;
};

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
