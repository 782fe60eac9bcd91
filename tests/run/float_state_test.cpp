// The run's floating-point state (float_state.h) against the one a fast-math library or a plugin could
// leave behind, on one thread and through the pipeline's threads, on every system.
#include "failure.h"
#include "run.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cstdint>
#include <string>

#include <xmmintrin.h>

namespace pairfold {
namespace {

using namespace test;

// The floating-point state a fast-math library or a plugin could leave behind: 53-bit x87 precision,
// rounding upward, flush-to-zero and denormals-are-zero, and exceptions unmasked.
constexpr std::uint16_t hostile_x87 = 0x0A72;   // precision 53 bits, round up, overflow/divide/invalid unmasked
constexpr unsigned hostile_sse = 0xD940;        // FTZ, DAZ, round up, overflow/divide/invalid unmasked

struct FloatState {
    std::uint16_t x87;
    unsigned sse;
};

FloatState current_float_state()
{
    std::uint16_t x87 = 0;
    __asm__ volatile("fnstcw %0" : "=m"(x87));
    return {x87, _mm_getcsr()};
}

void set_float_state(FloatState s)
{
    std::feclearexcept(FE_ALL_EXCEPT);
    __asm__ volatile("fldcw %0" : : "m"(s.x87));
    _mm_setcsr(s.sse);
}

// Runs the conversion with the hostile state set, and gives the caller's state back afterwards;
// `after` is the state found when the run returned.
std::string hostile_run(const RunInputs& inputs, FloatState& after)
{
    const FloatState normal = current_float_state();
    std::string outcome;
    set_float_state({hostile_x87, hostile_sse});
    try {
        run_conversion(inputs);
        after = current_float_state();
        set_float_state(normal);
        outcome = read_file(final_name(inputs));
    } catch (const Failure& f) {
        after = current_float_state();
        set_float_state(normal);
        outcome = f.message();
    }
    return outcome;
}

TEST(FloatState, TheRunComputesInItsOwnStateAndGivesTheCallersBack)
{
    ScratchDir dir;
    std::string text = std::string(header) + "\n";
    for (const char* primary : {"0.75", "9.25", "9.55", "0.55", "12.05", "-1.4", "4.35", "1E14"}) {
        RecordFields f;
        f.primary = primary;
        f.separation = "";  // counts as 0: only a limit that is 0, not 4E-324, keeps it
        text += record_line(f) + "\n";
    }
    write_file(catalogue_name, text);
    RunInputs plain;
    RunInputs tiny_limit;
    tiny_limit.sort = true;
    tiny_limit.separation_limit = "4E-324";  // a denormal: zero only where denormals are zero
    tiny_limit.primary_limit = tiny_limit.secondary_limit = "1E300";
    RunInputs overflow;
    overflow.primary_limit = "1E400";
    // A catalogue large enough for the pipeline, whose threads must compute in the run's state too.
    std::string large_text = text;
    while (large_text.size() < 5 * 1024 * 1024)
        large_text.append(text, text.find('\n') + 1, std::string::npos);
    write_file("large.txt", large_text);
    RunInputs large;
    large.catalogue = "large.txt";

    const std::string expected = (run_conversion(plain), read_file("Pairfold.sup"));
    EXPECT_NE(expected.find(",0,7,ABC12/"), std::string::npos) << "0.75 counts 7 tenths:\n" << expected;
    const std::string expected_large = (run_conversion(large), read_file("Pairfold.sup"));
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // the child starts afresh: no threads of this process
    EXPECT_EXIT(
        {
            FloatState after{};
            std::string problems;
            if (hostile_run(plain, after) != expected)
                problems += "figures changed; ";
            if (after.x87 != hostile_x87 || after.sse != hostile_sse)
                problems += "the caller's state was not given back after the run on this thread; ";
            if (hostile_run(large, after) != expected_large)
                problems += "figures changed in the pipeline; ";
            if (after.x87 != hostile_x87 || after.sse != hostile_sse)
                problems += "the caller's state was not given back after the pipeline; ";
            if (hostile_run(tiny_limit, after) != "")
                problems += "a separation limit of 4E-324 kept a blank separation; ";
            if (hostile_run(overflow, after) != "Floating point overflow")
                problems += "1E400 did not give the overflow failure; ";
            if (after.x87 != hostile_x87 || after.sse != hostile_sse)
                problems += "the caller's state was not given back after a failure; ";
            std::fprintf(stderr, "%s", problems.c_str());
            std::_Exit(problems.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "^$");
}

}  // namespace
}  // namespace pairfold
