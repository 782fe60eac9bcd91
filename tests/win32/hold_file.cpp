// Another program holding a file open, for the sharing tests under Windows:
//   hold-file NAME RELEASE          opens NAME for writing (others may read it, not write it), as a
//                                   second run or an editor would;
//   hold-file NAME RELEASE read     opens NAME for reading, sharing reading and writing but not its
//                                   deletion, as fopen "rb" and most readers do;
// then says "held" on standard output, and keeps it open until a file named RELEASE appears.
#include <cstdio>
#include <cwchar>

#include <windows.h>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3 && !(argc == 4 && std::wcscmp(argv[3], L"read") == 0))
        return 2;
    const bool reads = argc == 4;
    HANDLE file = reads ? ::CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr)
                        : ::CreateFileW(argv[1], GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::printf("error %lu\n", ::GetLastError());
        return 1;
    }
    std::puts("held");
    std::fflush(stdout);
    while (::GetFileAttributesW(argv[2]) == INVALID_FILE_ATTRIBUTES)
        ::Sleep(20);
    ::CloseHandle(file);
    return 0;
}
