// The C library's decimal reader on POSIX systems: glibc's strtold_l, given the "C" locale object.
#include "extended.h"

#include <cmath>
#include <new>

#include <locale.h>  // newlocale, strtold_l (POSIX / glibc)

namespace pairfold {

// glibc's strtold_l rounds any decimal text correctly to extended, given the "C" locale object,
// never the process locale.
bool read_extended(const std::string& normal, long double& x)
{
    static const locale_t c_locale = [] {
        const locale_t made = newlocale(LC_ALL_MASK, "C", locale_t{});
        if (made == locale_t{})
            throw std::bad_alloc();  // the "C" locale is built in: only memory can be missing
        return made;
    }();
    x = strtold_l(normal.c_str(), nullptr, c_locale);
    return !std::isinf(x);
}

}  // namespace pairfold
