// The run's floating-point state on x86-64, the one processor this program builds for: the x87
// unit's control word by its own instructions, the SSE unit's by MXCSR.
#if !defined(__x86_64__)
#error "Pairfold builds for x86-64 only: its numbers need the x87 80-bit extended arithmetic"
#endif

#include "float_state.h"

#include <cstdint>

#include <xmmintrin.h>  // _mm_setcsr

namespace pairfold {

namespace {
// x87 control word: exceptions masked (bits 0-5), precision control 11 = 64-bit significand
// (bits 8-9), rounding control 00 = nearest (bits 10-11).
constexpr std::uint16_t x87_run_state = 0x037F;
// MXCSR: exceptions masked (bits 7-12), rounding 00 = nearest, flush-to-zero (bit 15) and
// denormals-are-zero (bit 6) off, flags (bits 0-5) clear.
constexpr unsigned sse_run_state = 0x1F80;
}  // namespace

FloatStateGuard::FloatStateGuard() noexcept
{
    std::fegetenv(&saved_);
    __asm__ volatile("fnstcw %0" : "=m"(saved_x87_));
    saved_sse_ = _mm_getcsr();
    std::feclearexcept(FE_ALL_EXCEPT);
    const std::uint16_t x87 = x87_run_state;
    __asm__ volatile("fldcw %0" : : "m"(x87));  // GCC and Clang, on every system
    _mm_setcsr(sse_run_state);
}

FloatStateGuard::~FloatStateGuard()
{
    std::fesetenv(&saved_);
    __asm__ volatile("fldcw %0" : : "m"(saved_x87_));
    _mm_setcsr(saved_sse_);
}

}  // namespace pairfold
