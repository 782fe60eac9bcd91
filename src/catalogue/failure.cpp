/*
 * Words each conversion failure and the text shown for it. The factories hand a kind and a
 * finished message to the private constructor; after that, only the line and the file name have
 * setters. The full stop is never stored: display_text and display_text_of add it on each call,
 * through with_full_stop.
 */
#include "failure.h"

#include <new>
#include <utility>

namespace pairfold {

namespace {

// Catalogue bytes are single-byte characters; bytes above 127 are their Latin-1 characters.
std::string latin1_to_utf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            out += c;
        } else {
            // Two UTF-8 bytes hold the character: 0xE9 gives 0xC3 (top two bits) and 0xA9 (low
            // six).
            out += static_cast<char>(0xC0 | (b >> 6));
            out += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return out;
}

std::string quoted(std::string_view text, TextOrigin origin)
{
    return "'" + (origin == TextOrigin::Catalogue ? latin1_to_utf8(text) : std::string(text)) + "'";
}

}  // namespace

Failure::Failure(FailureKind kind, std::string message) : kind_(kind), message_(std::move(message))
{
}

Failure Failure::not_float(std::string_view text, TextOrigin origin)
{
    return {FailureKind::NotFloat, quoted(text, origin) + " is not a valid floating point value"};
}

Failure Failure::not_integer(std::string_view text, TextOrigin origin)
{
    return {FailureKind::NotInteger, quoted(text, origin) + " is not a valid integer value"};
}

Failure Failure::overflow()
{
    return {FailureKind::FloatOverflow, "Floating point overflow"};
}

Failure Failure::invalid_operation()
{
    return {FailureKind::InvalidFloatOp, "Invalid floating point operation"};
}

std::string file_error_text(FileError error)
{
    switch (error.kind) {
    case FileErrorKind::NotFound:
        return "File not found";
    case FileErrorKind::InvalidName:
        return "Invalid filename";
    case FileErrorKind::TooManyOpenFiles:
        return "Too many open files";
    case FileErrorKind::AccessDenied:
        return "File access denied";
    case FileErrorKind::Other:
        break;
    }
    return "I/O error " + std::to_string(error.number);
}

Failure Failure::file(FileError error) { return {FailureKind::File, file_error_text(error)}; }

Failure Failure::file(FileError error, std::string file)
{
    Failure failure{FailureKind::File, file_error_text(error)};
    // Marks the failure as naming a file even when the name is empty; the message itself stays
    // without the name.
    failure.set_file_name(std::move(file));
    return failure;
}

Failure Failure::changed(const std::string& file)
{
    // The name goes into the message only, so names_a_file() stays false here.
    return {FailureKind::Changed, file + ": changed while it was read"};
}

std::string Failure::display_text() const
{
    return with_full_stop(message_);
}

std::string with_full_stop(std::string text)
{
    // Without the cast, a signed char above 127 would be negative and get no full stop. A closing
    // quote (39) or a full stop (46) adds nothing.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        text += '.';
    return text;
}

std::string display_text_of(const std::exception& failure)
{
    // Tested first because what() as a C string would cut a quoted text at a byte 0.
    if (const auto* f = dynamic_cast<const Failure*>(&failure))
        return f->display_text();
    if (dynamic_cast<const std::bad_alloc*>(&failure) != nullptr)
        return "Out of memory.";
    return with_full_stop(failure.what());
}

}  // namespace pairfold
