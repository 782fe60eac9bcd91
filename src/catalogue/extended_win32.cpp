// The C library's decimal reader on Windows: MinGW-w64's strtold.
#include "extended.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace pairfold {

// MinGW-w64's strtold (gdtoa) rounds a decimal text correctly to extended. It follows the C locale,
// which the process keeps: nothing here calls setlocale.
bool read_extended(const std::string& normal, long double& x)
{
    errno = 0;
    x = std::strtold(normal.c_str(), nullptr);
    return !std::isinf(x);
}

}  // namespace pairfold
