// How a conversion run fails: one small exception type whose kind fixes the wording.
// Every message text of the conversion is written in failure.cpp and nowhere else.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace pairfold {

enum class FailureKind {
    NotFloat,        // a text that is not a decimal number
    NotInteger,      // the tenths digit of the right-ascension minutes
    FloatOverflow,   // a number beyond double precision
    InvalidFloatOp,  // a magnitude too large to count in tenths
    File,            // a failed file operation, worded from its kind and number
    Changed,         // the catalogue changed while it was read
};

// What kind of file error a system's error is: the few that have a text of their own, and the
// others, which are shown by their number. The system layer tells which a number is.
enum class FileErrorKind { NotFound, InvalidName, TooManyOpenFiles, AccessDenied, Other };
struct FileError {
    FileErrorKind kind;
    int number;  // the system's own number (errno, or GetLastError), which "I/O error N" shows
};

// Where the quoted text of a NotFloat or NotInteger failure came from, which fixes how its bytes are
// shown: catalogue bytes are single-byte characters (one byte, one Latin-1 character); a limit text
// is UTF-8 exactly as the caller gave it.
enum class TextOrigin { Catalogue, Limit };

// The message is UTF-8, as the run defines it, without the display's full stop. It is held whole: a
// quoted text keeps every byte it was read with, a byte 0 included, so message() and display_text()
// are the texts to show; what() gives the same bytes as a C string, for code that wants one.
class Failure : public std::exception {
public:
    static Failure not_float(std::string_view text, TextOrigin origin);
    static Failure not_integer(std::string_view text, TextOrigin origin);
    static Failure overflow();
    static Failure invalid_operation();
    // `file` is the file the error concerns, when the caller knows it (a name may be empty:
    // `pairfold-convert ''`).
    static Failure file(FileError error);
    static Failure file(FileError error, std::string file);
    // Another program changed the catalogue `file` while the run read it. The message names it.
    static Failure changed(const std::string& file);

    FailureKind kind() const noexcept { return kind_; }
    const std::string& message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }
    // Line of the catalogue (the header is line 1) when the failure came from a record, else 0.
    long line() const noexcept { return line_; }
    void set_line(long line) noexcept { line_ = line; }
    // Whether the failure names the file it concerns, and that file's name (empty when it is not
    // known, or when the name itself was empty).
    bool names_a_file() const noexcept { return named_; }
    const std::string& file_name() const noexcept { return file_; }
    void set_file_name(std::string file)
    {
        file_ = std::move(file);
        named_ = true;
    }

    // The message as the failure display shows it (with_full_stop).
    std::string display_text() const;

private:
    Failure(FailureKind kind, std::string message);

    FailureKind kind_;
    std::string message_;
    long line_ = 0;
    std::string file_;
    bool named_ = false;
};

// The text for a failed file operation.
std::string file_error_text(FileError error);

// The full-stop rule of the failure display, on UTF-8 text: a full stop is appended when the text is
// not empty and its last character sorts after the full stop. Every byte of a multi-byte character
// is above 127, so the last byte decides exactly as the last character would.
std::string with_full_stop(std::string text);

// The text the failure display shows for any exception that stopped a run: a Failure's display text,
// "Out of memory." for a failed allocation, and any other exception's what() with the full-stop rule.
std::string display_text_of(const std::exception& failure);

}  // namespace pairfold
