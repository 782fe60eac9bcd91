// Another program holding a file open for writing, as a second run or an editor would, for the
// sharing test under Windows: hold-file NAME RELEASE opens NAME (others may read it, not write it),
// says "held" on standard output, and keeps it open until a file named RELEASE appears.
#include <cstdio>

#include <windows.h>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3)
        return 2;
    HANDLE file = ::CreateFileW(argv[1], GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    std::puts("held");
    std::fflush(stdout);
    while (::GetFileAttributesW(argv[2]) == INVALID_FILE_ATTRIBUTES)
        ::Sleep(20);
    ::CloseHandle(file);
    return 0;
}
