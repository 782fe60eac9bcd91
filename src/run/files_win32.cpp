// The run's two files (files.h) on Windows. The rules of files.h are kept through the share modes:
// the catalogue is opened so that others may read it but not write it, and "dbl.sup" so that others
// may read it (as fopen "rb" and any reader that shares writing do) but neither write nor open it
// for writing, so that a second run in the folder is refused with the sharing violation ("I/O error
// 32") before it touches anything, and "dbl.sup" under another name of the catalogue is refused the
// same way. A "dbl.sup" with any other second name (a hard link) is refused the same way too. A
// "dbl.sup" that is a symbolic link (a reparse point) is opened as the link itself and refused as
// access denied. The right to rename "dbl.sup" is taken only for the rename, through its own handle:
// a reader that still holds it then, without sharing its deletion as readers do not, makes the
// rename fail with the sharing violation of "dbl.sup", the lines kept there and the earlier result
// as it was. Names are UTF-8 and go to the system as UTF-16; the result's full name goes in the
// "\\?\" form, which has no MAX_PATH limit.
#include "files.h"

#include "failure.h"
#include "utf16.h"

#include <cstring>
#include <string>

#include <windows.h>

namespace pairfold {

namespace {

// The file error of the call that just failed. One that set no error (none should) is reported as
// ERROR_GEN_FAILURE rather than as "I/O error 0", which would read as success.
[[noreturn]] void fail(const std::string& name)
{
    const DWORD error = ::GetLastError();
    throw file_failure(static_cast<int>(error != 0 ? error : ERROR_GEN_FAILURE), name);
}

struct Status {
    FileIdentity identity;
    long long size = 0;
    long long modified = 0;  // in 100-nanosecond steps
    bool link = false;       // a reparse point: a symbolic link or a junction
    bool folder = false;
    unsigned long names = 1;  // hard links
};

Status status_of(HANDLE file, const std::string& name)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file, &info))
        fail(name);
    Status st;
    st.identity = {info.dwVolumeSerialNumber, (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    st.size = static_cast<long long>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    st.modified = static_cast<long long>((static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                                         info.ftLastWriteTime.dwLowDateTime);
    st.link = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    st.folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    st.names = info.nNumberOfLinks;
    return st;
}

// Whether the entry `name` itself, a link not followed, is the file `identity`; false when there is
// no such name.
bool names(const std::string& name, const FileIdentity& identity)
{
    HANDLE entry = ::CreateFileW(wide(name).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (entry == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool same = ::GetFileInformationByHandle(entry, &info) && info.dwVolumeSerialNumber == identity.device &&
                      ((static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow) == identity.file;
    ::CloseHandle(entry);
    return same;
}

// The full name of `name`, in the "\\?\" form that takes names beyond MAX_PATH.
std::wstring full_name(const std::string& name)
{
    const std::wstring relative = wide(name);
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetFullPathNameW(relative.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (n == 0)
            fail(name);
        if (n < full.size()) {
            full.resize(n);
            break;
        }
        full.resize(n);  // too small: n is the size needed, with its terminating zero
    }
    if (full.rfind(L"\\\\?\\", 0) == 0 || full.rfind(L"\\\\.\\", 0) == 0)
        return full;
    if (full.rfind(L"\\\\", 0) == 0)
        return L"\\\\?\\UNC\\" + full.substr(2);  // \\server\share\...
    return L"\\\\?\\" + full;
}

// The final name of the open file `handle`, links resolved, or "" where the system cannot say.
std::wstring final_name_of(HANDLE handle)
{
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()), FILE_NAME_NORMALIZED);
        if (n == 0)
            return {};
        if (n < name.size()) {
            name.resize(n);
            return name;
        }
        name.resize(n + 1);
    }
}

bool same_name(const std::wstring& a, const std::wstring& b)
{
    return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// Whether the open file `file`, opened by `name` (a name in the current folder), is the entry of that
// name in the current folder itself, not a file a link leads to: its final name is the current
// folder's final name and `name`. Where the system cannot give either, the file is taken as it is.
bool is_this_folders_own(HANDLE file, const std::string& name)
{
    HANDLE folder = ::CreateFileW(L".", 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE)
        return true;
    std::wstring expected = final_name_of(folder);
    ::CloseHandle(folder);
    const std::wstring seen = final_name_of(file);
    if (expected.empty() || seen.empty())
        return true;
    if (expected.back() != L'\\')
        expected += L'\\';
    return same_name(seen, expected + wide(name));
}

}  // namespace

void FileHandle::reset(NativeHandle handle) noexcept
{
    if (handle_ != no_handle)
        ::CloseHandle(handle_);
    handle_ = handle;
}

void FileHandle::close(const char* name)
{
    const NativeHandle handle = std::exchange(handle_, no_handle);
    if (handle != no_handle && !::CloseHandle(handle))
        fail(name);
}

InputFile::InputFile(std::string name) : name_(std::move(name))
{
    // A folder cannot be opened this way: that is access denied, as the rules want.
    file_.reset(::CreateFileW(wide(name_).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file_)
        fail(name_);
    take_status();
}

// A copy of the handle, which the run closes; a handle's bytes come as they are, with no text mode.
InputFile::InputFile(StandardInput) : name_(standard_input_name)
{
    by_name_ = false;
    HANDLE copy = INVALID_HANDLE_VALUE;
    HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
    if (in == nullptr || in == INVALID_HANDLE_VALUE) {
        ::SetLastError(ERROR_INVALID_HANDLE);
        fail(name_);
    }
    if (!::DuplicateHandle(::GetCurrentProcess(), in, ::GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
        fail(name_);
    file_.reset(copy);
    // Standard input closed is no input: the run fails before it touches "dbl.sup", as where the
    // handle is missing. Wine gives a closed one as a disk file that cannot be read, which a read of
    // no bytes shows (on a file it moves nothing; a pipe is not asked, where such a read would wait).
    const DWORD type = ::GetFileType(copy);
    DWORD none = 0;
    char unused = 0;
    if (type == FILE_TYPE_DISK && !::ReadFile(copy, &unused, 0, &none, nullptr))
        fail(name_);
    // Wine hands a program standard input from a Unix file as a handle whose information cannot be
    // asked (ERROR_INVALID_HANDLE): such an input is read as a stream whose size is not known.
    BY_HANDLE_FILE_INFORMATION info{};
    if (type == FILE_TYPE_DISK && !::GetFileInformationByHandle(copy, &info))
        return;
    take_status();
}

void InputFile::take_status()
{
    const DWORD type = ::GetFileType(file_.get());
    can_block_ = type == FILE_TYPE_PIPE;
    if (type == FILE_TYPE_DISK) {
        const Status st = status_of(file_.get(), name_);
        if (st.folder)
            throw file_failure(access_denied_error, name_);
        identity_ = st.identity;
        size_ = st.size;
        modified_ = st.modified;
    }
}

bool InputFile::is_named(const char* name) const { return size_ >= 0 && names(name, identity_); }

bool standard_output_is(const char* name)
{
    HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    BY_HANDLE_FILE_INFORMATION info{};
    if (out == nullptr || out == INVALID_HANDLE_VALUE || ::GetFileType(out) != FILE_TYPE_DISK ||
        !::GetFileInformationByHandle(out, &info))
        return false;
    const std::uint64_t number = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return names(name, {info.dwVolumeSerialNumber, number});
}

void InputFile::check_unchanged() const
{
    if (size_ < 0)
        return;
    const Status st = status_of(file_.get(), name_);
    if (st.size != size_ || st.modified != modified_)
        throw Failure::changed(name_);
}

void OutputFile::open(const InputFile& catalogue, const std::function<void()>& opened)
{
    const std::string name = name_;
    // Whatever the permissions: a read-only catalogue would otherwise give "File access denied".
    if (catalogue.size() >= 0 && names(name, catalogue.identity()))
        throw sharing_violation(name);
    // Opened as the entry itself, a link not followed; others may read it, nobody may write it. Its
    // deletion is shared so that publish() may take the right to rename it through this handle.
    file_.reset(::CreateFileW(wide(name).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file_)
        fail(name);
    if (opened)
        opened();
    // A pipe or a device: the lines would go to whoever reads it.
    if (::GetFileType(file_.get()) != FILE_TYPE_DISK)
        throw file_failure(access_denied_error, name);
    const Status st = status_of(file_.get(), name);
    // A link: opened as the link itself where the system has reparse points, followed where it does
    // not say so (Wine, for a Unix link), which the handle's final name shows.
    if (st.link || !is_this_folders_own(file_.get(), name))
        throw file_failure(access_denied_error, name);
    if (catalogue.size() >= 0 && st.identity == catalogue.identity())
        throw sharing_violation(name);
    if (st.names > 1)
        throw sharing_violation(name);  // emptying it would spoil its other name
    LARGE_INTEGER start{};
    if (!::SetFilePointerEx(file_.get(), start, nullptr, FILE_BEGIN) || !::SetEndOfFile(file_.get()))
        fail(name);
    regular_ = true;
}

// Writes all `n` bytes (whole lines), or cuts the file back and throws the file error.
void OutputFile::write_out(const char* bytes, std::size_t n)
{
    std::size_t done = 0;
    while (done < n) {
        const std::size_t left = n - done;
        const DWORD asked = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
        DWORD wrote = 0;
        if (!::WriteFile(file_.get(), bytes + done, asked, &wrote, nullptr)) {
            const DWORD error = ::GetLastError();
            cut_back(bytes, done);
            throw file_failure(static_cast<int>(error), name_);
        }
        done += wrote;
    }
    written_ += static_cast<long long>(n);
}

void OutputFile::cut_to(long long end) noexcept
{
    LARGE_INTEGER at{};
    at.QuadPart = end;
    if (::SetFilePointerEx(file_.get(), at, nullptr, FILE_BEGIN))
        ::SetEndOfFile(file_.get());
}

// The lines reach the disk before the file takes the result's name (see the POSIX close()).
void OutputFile::close()
{
    flush();
    if (regular_ && !::FlushFileBuffers(file_.get()))
        fail(name_);
}

// The rename goes through a second handle of the written file, opened from the first one while it is
// still open, so that no other program can open "dbl.sup" for writing in between; both are let go
// after it.
void OutputFile::publish(const std::string& name)
{
    const std::wstring target = full_name(name);
    FileHandle renamer(::ReOpenFile(file_.get(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0));
    if (!renamer)
        fail(name_);  // a reader holds "dbl.sup" without sharing its deletion
    const std::size_t size = sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t);
    std::string storage(size, '\0');
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(storage.data());
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
    std::memcpy(rename->FileName, target.data(), target.size() * sizeof(wchar_t));
    if (!::SetFileInformationByHandle(renamer.get(), FileRenameInfo, rename, static_cast<DWORD>(size)))
        fail(name);
    renamer.close(name.c_str());
    file_.close(name.c_str());
}

}  // namespace pairfold
