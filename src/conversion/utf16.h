// Windows only: the system's UTF-16 texts (names, arguments, window texts) and the program's UTF-8.
#pragma once

#include <string>

#include <windows.h>

namespace pairfold {

inline std::wstring wide(const std::string& utf8)
{
    // The system call treats a length of 0 as an error, so empty text is answered here.
    if (utf8.empty())
        return {};
    // The first call only counts the units needed, the second fills them. The explicit length
    // keeps bytes 0 inside the text and adds no terminator; a failed count is 0 and gives an empty
    // result.
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

inline std::string utf8(const std::wstring& text)
{
    if (text.empty())
        return {};
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

}  // namespace pairfold
