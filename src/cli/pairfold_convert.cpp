// pairfold-convert: the conversion run without the window, for scripts and tests.
//
//   pairfold-convert [--sort] [--sep TEXT] [--m1 TEXT] [--m2 TEXT]
//
// Exit 0 with the result's name on stdout; 1 with one line on stderr when the run fails; 2 on bad usage.

#include "failure.h"
#include "run.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

namespace {

constexpr const char* program = "pairfold-convert";
constexpr const char* usage = "usage: pairfold-convert [--sort] [--sep TEXT] [--m1 TEXT] [--m2 TEXT]\n";
constexpr const char* help =
    "Converts the double-star catalogue SAC_DSTARS.txt in the current directory into a .sup catalogue.\n"
    "\n"
    "  --sort      keep only the pairs that pass the limits below\n"
    "  --sep TEXT  separation limit in arcseconds (default 2.3): keep a separation of at least this\n"
    "  --m1 TEXT   primary magnitude limit (default 9): keep a primary magnitude of at most this\n"
    "  --m2 TEXT   secondary magnitude limit (default 9): keep a secondary magnitude of at most this\n"
    "  --help      show this help and exit\n"
    "  --version   show the version and exit\n"
    "\n"
    "The result is Pairfold.sup, or Pairfold_<sep>s_<m1>x<m2>.sup with --sort; its name is printed.\n"
    "The limits are read on every run, with or without --sort.\n";

int bad_usage(const char* why, const char* arg)
{
    std::fprintf(stderr, "%s: %s '%s'\n%s", program, why, arg, usage);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    pairfold::RunInputs inputs;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        std::string* limit = nullptr;
        if (std::strcmp(arg, "--sort") == 0) {
            inputs.sort = true;
        } else if (std::strcmp(arg, "--help") == 0) {
            std::printf("%s%s", usage, help);
            return 0;
        } else if (std::strcmp(arg, "--version") == 0) {
            std::printf("%s %s\n", program, PAIRFOLD_VERSION);
            return 0;
        } else if (std::strcmp(arg, "--sep") == 0) {
            limit = &inputs.separation_limit;
        } else if (std::strcmp(arg, "--m1") == 0) {
            limit = &inputs.primary_limit;
        } else if (std::strcmp(arg, "--m2") == 0) {
            limit = &inputs.secondary_limit;
        } else {
            return bad_usage("unknown option", arg);
        }
        if (limit != nullptr) {
            if (i + 1 == argc)
                return bad_usage("missing text after", arg);
            *limit = argv[++i];
        }
    }

    try {
        const std::string name = pairfold::run_conversion(inputs);
        std::printf("%s\n", name.c_str());
        return 0;
    } catch (const std::exception& failure) {
        std::string line = std::string(program) + ": ";
        const auto* f = dynamic_cast<const pairfold::Failure*>(&failure);
        if (f != nullptr && f->line() > 0)
            line += std::string(pairfold::catalogue_name) + ":" + std::to_string(f->line()) + ": ";
        line += pairfold::display_text_of(failure);
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stderr);
        return 1;
    }
}
