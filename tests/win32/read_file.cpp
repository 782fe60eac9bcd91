// Reads a file as ordinary Windows programs do, for the test that dbl.sup can be read during a run:
//   read-file NAME   tries the C library's fopen(NAME, "rb") and CreateFile for reading with reading
//                    and writing shared; prints "fopen: ok" or "fopen: errno N", then "shared: ok" or
//                    "shared: error N"; exits 0 when both could read.
#include <cerrno>
#include <cstdio>

#include <windows.h>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2)
        return 2;
    bool all = true;
    if (FILE* f = ::_wfopen(argv[1], L"rb")) {
        char bytes[512];
        [[maybe_unused]] const std::size_t got = std::fread(bytes, 1, sizeof bytes, f);
        std::fclose(f);
        std::puts("fopen: ok");
    } else {
        std::printf("fopen: errno %d\n", errno);
        all = false;
    }
    HANDLE file = ::CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        char bytes[512];
        DWORD got = 0;
        ::ReadFile(file, bytes, sizeof bytes, &got, nullptr);
        ::CloseHandle(file);
        std::puts("shared: ok");
    } else {
        std::printf("shared: error %lu\n", ::GetLastError());
        all = false;
    }
    return all ? 0 : 1;
}
