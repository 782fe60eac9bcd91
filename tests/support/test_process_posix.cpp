// The programs the tests run, through the shell (POSIX systems).
#include "test_support.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/wait.h>

namespace pairfold::test {

Outcome shell(const std::string& command)
{
    const int raw = std::system(("exec >cli.out 2>cli.err; " + command).c_str());
    Outcome o{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file("cli.out"), read_file("cli.err")};
    std::remove("cli.out");
    std::remove("cli.err");
    return o;
}

std::string convert_program()
{
    return std::string("'") + PAIRFOLD_CONVERT + "'";
}

}  // namespace pairfold::test
