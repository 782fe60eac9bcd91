// The floating-point state a run computes in. It is process-wide, and a library in the process (a
// window-system plugin, code built with fast-math) may have changed it; reading numbers and counting
// tenths are exact only in this state:
// - x87: 64-bit precision, round to nearest;
// - SSE: round to nearest, no flush-to-zero, no denormals-are-zero;
// - every exception masked, every flag clear.
#pragma once

#include <cfenv>
#include <cstdint>

namespace pairfold {

// Sets that state for its lifetime and gives the caller's back when it ends, on every way out.
class FloatStateGuard {
public:
    FloatStateGuard() noexcept;
    ~FloatStateGuard();
    FloatStateGuard(const FloatStateGuard&) = delete;
    FloatStateGuard& operator=(const FloatStateGuard&) = delete;

private:
    std::fenv_t saved_;           // the exception flags and the rest of the environment
    std::uint16_t saved_x87_;     // the control words themselves, given back explicitly: not every
    unsigned saved_sse_;          // C library's fesetenv restores them (MinGW-w64's does not)
};

}  // namespace pairfold
