// The decimal reader's general path (decimal.cpp): the C library's correctly rounded reader of
// decimal text into the x87 extended format, which each system's C library reaches its own way
// (extended_posix.cpp, extended_win32.cpp).
#pragma once

#include <string>

namespace pairfold {

// Reads `normal`, a decimal text the caller has normalised, correctly rounded to the x87 extended
// format, whatever the process locale. False when it is beyond the extended range.
bool read_extended(const std::string& normal, long double& x);

}  // namespace pairfold
