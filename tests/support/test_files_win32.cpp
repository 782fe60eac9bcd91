// Open files for the tests (test_support.h), on Windows.
#include "test_support.h"

#include <fstream>
#include <stdexcept>
#include <string>

#include <windows.h>

namespace pairfold::test {

NativeHandle open_for_reading(const std::string& name)
{
    // Sharing is for reading only: while this handle is open, an attempt to open the file for
    // writing or deleting fails.
    HANDLE file = ::CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot open " + name);
    return file;
}

// A temporary file holding the bytes, gone when its handle is closed.
NativeHandle handle_of_bytes(const std::string& bytes)
{
    char folder[MAX_PATH];
    char name[MAX_PATH];
    ::GetTempPathA(MAX_PATH, folder);
    ::GetTempFileNameA(folder, "pfd", 0, name);
    // GetTempFileNameA, given 0, has already created an empty file under a unique name, so
    // CREATE_NEW would fail here. Share mode 0 keeps others from opening it while the handle
    // lives.
    HANDLE file = ::CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    DWORD written = 0;
    if (file == INVALID_HANDLE_VALUE ||
        !::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) || written != bytes.size())
        throw std::runtime_error("no temporary file");
    // The write left the file pointer after the last byte; a reader has to start at the first.
    LARGE_INTEGER start{};
    ::SetFilePointerEx(file, start, nullptr, FILE_BEGIN);
    return file;
}

void close_handle(NativeHandle handle) { ::CloseHandle(handle); }

}  // namespace pairfold::test
