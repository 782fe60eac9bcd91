/*
 * Builds the conversion's exceptions and the texts they carry. The static makers hand one private
 * constructor a kind, a finished message and an errno value; offending text is quoted on the way.
 * The full stop is added only for display, so the stored message stays as built.
 */
#include "failure.h"

#include <cerrno>
#include <utility>

namespace pairfold {

namespace {

// Catalogue bytes are single-byte characters; bytes above 127 are their Latin-1 characters.
std::string latin1_to_utf8(const std::string& bytes)
{
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        // Unsigned first: where char is signed, a byte above 127 would be negative and pass the
        // ASCII test. 0xE9 becomes 0xC3 0xA9.
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            out += c;
        } else {
            out += static_cast<char>(0xC0 | (b >> 6));
            out += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return out;
}

std::string quoted(const std::string& text, TextOrigin origin)
{
    return "'" + (origin == TextOrigin::Catalogue ? latin1_to_utf8(text) : text) + "'";
}

}  // namespace

// The base is built before the members, so it copies the message while the text is still whole;
// only then is it moved.
Failure::Failure(FailureKind kind, std::string message, int errnum)
    : std::runtime_error(message), kind_(kind), message_(std::move(message)), errnum_(errnum)
{
}

Failure Failure::not_float(const std::string& text, TextOrigin origin)
{
    return {FailureKind::NotFloat, quoted(text, origin) + " is not a valid floating point value", 0};
}

Failure Failure::not_integer(const std::string& text, TextOrigin origin)
{
    return {FailureKind::NotInteger, quoted(text, origin) + " is not a valid integer value", 0};
}

Failure Failure::overflow()
{
    return {FailureKind::FloatOverflow, "Floating point overflow", 0};
}

Failure Failure::invalid_operation()
{
    return {FailureKind::InvalidFloatOp, "Invalid floating point operation", 0};
}

Failure Failure::file(int errnum)
{
    return {FailureKind::File, file_error_text(errnum), errnum};
}

std::string Failure::display_text() const
{
    return with_full_stop(message_);
}

std::string file_error_text(int errnum)
{
    switch (errnum) {
    case ENOENT:
        return "File not found";
    case ENOTDIR:
    case ENAMETOOLONG:
        return "Invalid filename";
    case EMFILE:
    case ENFILE:
        return "Too many open files";
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
        return "File access denied";
    default:
        return "I/O error " + std::to_string(errnum);
    }
}

std::string with_full_stop(std::string text)
{
    // 'd' and '5' sort after the full stop and get one; ')' and the full stop itself do not, so
    // none is doubled.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        text += '.';
    return text;
}

}  // namespace pairfold
