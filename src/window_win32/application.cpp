#include "application.h"

#include "failure.h"
#include "failure_box.h"
#include "form.h"
#include "run.h"
#include "system.h"
#include "utf16.h"

#include <exception>

const std::wstring& applicationTitle()
{
    static const std::wstring title = [] {
        std::wstring file(32768, L'\0');
        file.resize(::GetModuleFileNameW(nullptr, file.data(), static_cast<DWORD>(file.size())));
        const std::u16string made =
            pairfold::form::application_title(pairfold::as_utf16(file), [](std::u16string_view rest) {
                std::wstring lower(pairfold::as_wide(rest));
                ::CharLowerBuffW(lower.data(), static_cast<DWORD>(lower.size()));
                return std::u16string(pairfold::as_utf16(lower));
            });
        return std::wstring(pairfold::as_wide(made));
    }();
    return title;
}

bool answerOnTheConsole(const std::string& text, bool error)
{
    const DWORD which = error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE;
    HANDLE inherited = ::GetStdHandle(which);
    DWORD mode = 0;
    DWORD written = 0;
    if (inherited != nullptr && inherited != INVALID_HANDLE_VALUE && !::GetConsoleMode(inherited, &mode))
        return ::WriteFile(inherited, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
               written == text.size();
    if (!::AttachConsole(ATTACH_PARENT_PROCESS) && ::GetLastError() != ERROR_ACCESS_DENIED)  // denied: one already
        return false;
    HANDLE console = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE)
        return false;
    std::wstring shown = pairfold::wide(text);
    for (std::size_t at = 0; (at = shown.find(L'\n', at)) != std::wstring::npos; at += 2)
        shown.insert(at, 1, L'\r');  // a console's line end
    const bool done = ::WriteConsoleW(console, shown.data(), static_cast<DWORD>(shown.size()), &written, nullptr) != 0;
    ::CloseHandle(console);
    return done;
}

std::unique_ptr<TForm1> startPairfold(HINSTANCE instance, const std::vector<std::string>& paths, int show)
{
    std::string catalogue = pairfold::catalogue_name;
    if (!paths.empty()) {
        try {
            catalogue = pairfold::form::enter_folder_of(paths.front());
            if (catalogue.empty())
                catalogue = pairfold::catalogue_name;
        } catch (const std::exception& failure) {
            showFailureBox(pairfold::form::path_failure_text(failure));
            return nullptr;
        }
    }
    std::unique_ptr<TForm1> form = TForm1::create(instance, catalogue);
    if (!form) {
        const DWORD error = ::GetLastError();
        showFailureBox(pairfold::file_failure(static_cast<int>(error != 0 ? error : ERROR_GEN_FAILURE)).display_text());
        return nullptr;
    }
    ::ShowWindow(form->window, show);
    return form;
}
