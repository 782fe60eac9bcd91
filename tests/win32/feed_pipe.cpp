// Another Windows program feeding a run through a pipe of its own, for the standard-input tests:
//   feed-pipe FILE PROGRAM [ARGUMENT]...   starts PROGRAM with its standard input the reading end of
//                                          an anonymous pipe (CreatePipe), writes FILE's bytes into
//                                          the other end and closes it; exits with PROGRAM's status.
// PROGRAM's standard output and error are this program's.
#include <cstdio>
#include <string>

#include <windows.h>

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3)
        return 2;
    HANDLE file = ::CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE reading = nullptr, writing = nullptr;
    if (file == INVALID_HANDLE_VALUE || !::CreatePipe(&reading, &writing, &inherit, 0))
        return 3;
    ::SetHandleInformation(writing, HANDLE_FLAG_INHERIT, 0);
    std::wstring command;
    for (int i = 2; i < argc; ++i)
        command += (i > 2 ? L" \"" : L"\"") + std::wstring(argv[i]) + L"\"";
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = reading;
    start.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
    start.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION child{};
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start, &child))
        return 4;
    ::CloseHandle(reading);
    char bytes[65536];
    DWORD got = 0, put = 0;
    while (::ReadFile(file, bytes, sizeof bytes, &got, nullptr) && got > 0)
        if (!::WriteFile(writing, bytes, got, &put, nullptr))
            break;
    ::CloseHandle(writing);  // the end of the input
    ::CloseHandle(file);
    DWORD status = 5;
    ::WaitForSingleObject(child.hProcess, INFINITE);
    ::GetExitCodeProcess(child.hProcess, &status);
    return static_cast<int>(status);
}
