// How a conversion run fails: one small exception type whose kind fixes the wording.
// Every message text of the conversion is written in failure.cpp and nowhere else.
#pragma once

#include <stdexcept>
#include <string>

namespace pairfold {

enum class FailureKind {
    NotFloat,       // "'%s' is not a valid floating point value"
    NotInteger,     // "'%s' is not a valid integer value"
    FloatOverflow,  // "Floating point overflow"
    InvalidFloatOp, // "Invalid floating point operation"
    File,           // the file error text for an errno value
};

// Where the quoted text of a NotFloat or NotInteger failure came from, which fixes how its bytes are
// shown: catalogue bytes are single-byte characters (one byte, one Latin-1 character); a limit text
// is UTF-8 exactly as the caller gave it.
enum class TextOrigin { Catalogue, Limit };

class Failure : public std::runtime_error {
public:
    static Failure not_float(const std::string& text, TextOrigin origin);
    static Failure not_integer(const std::string& text, TextOrigin origin);
    static Failure overflow();
    static Failure invalid_operation();
    static Failure file(int errnum);

    FailureKind kind() const noexcept { return kind_; }
    int error_number() const noexcept { return errnum_; }  // File only, else 0
    // Line of the catalogue (the header is line 1) when the failure came from a record, else 0.
    long line() const noexcept { return line_; }
    void set_line(long line) noexcept { line_ = line; }

    // The message in UTF-8, as the run defines it (what() returns the same text).
    const std::string& message() const noexcept { return message_; }
    // The message as the failure display shows it: with a full stop appended when the message is not
    // empty and its last character sorts after the full stop.
    std::string display_text() const;

private:
    Failure(FailureKind kind, std::string message, int errnum);

    FailureKind kind_;
    std::string message_;
    int errnum_ = 0;
    long line_ = 0;
};

// The text for a failed file operation, from its errno value: "File not found", "Invalid filename",
// "Too many open files", "File access denied", or "I/O error N".
std::string file_error_text(int errnum);

// The full-stop rule of the failure display, on UTF-8 text (every byte of a multi-byte character is
// above 127, so the last byte decides exactly as the last character would).
std::string with_full_stop(std::string text);

}  // namespace pairfold
