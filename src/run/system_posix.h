// What system.h takes from the system on Linux and other POSIX systems: a handle is a file
// descriptor, the error numbers are errno's, and a path's folders are parted by "/".
#pragma once

#include <string_view>

namespace pairfold {

using NativeHandle = int;  // a file descriptor
inline constexpr NativeHandle no_handle = -1;
inline constexpr int access_denied_error = 13;      // EACCES
inline constexpr int sharing_violation_error = 11;  // EWOULDBLOCK: Linux's number for a refused lock

inline constexpr std::string_view folder_separators = "/";
inline constexpr std::u16string_view folder_separators_utf16 = u"/";

}  // namespace pairfold
