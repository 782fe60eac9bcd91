// What system.h takes from the system on Windows: a handle is a HANDLE, the error numbers are
// GetLastError's, and a path's folders are parted by "\\" or "/".
#pragma once

#include <string_view>

namespace pairfold {

using NativeHandle = void*;  // a HANDLE
inline const NativeHandle no_handle = reinterpret_cast<void*>(static_cast<long long>(-1));
inline constexpr int access_denied_error = 5;       // ERROR_ACCESS_DENIED
inline constexpr int sharing_violation_error = 32;  // ERROR_SHARING_VIOLATION

inline constexpr std::string_view folder_separators = "\\/";
inline constexpr std::u16string_view folder_separators_utf16 = u"\\/";

}  // namespace pairfold
