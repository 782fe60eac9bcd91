// Failure texts: the file error wording and the full-stop rule of the failure display.
#include "failure.h"
#include "system.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace pairfold {
namespace {

// The same texts on both systems, from each system's own numbers; a number without a text of its own
// is shown as "I/O error N" (null in the table).
TEST(Failure, FileErrorTexts)
{
    const struct {
        int posix;
        int windows;
        const char* text;
    } cases[] = {
        {ENOENT, 2, "File not found"},         // ERROR_FILE_NOT_FOUND
        {ENOTDIR, 3, "Invalid filename"},      // ERROR_PATH_NOT_FOUND
        {ENAMETOOLONG, 3, "Invalid filename"},
        {EMFILE, 4, "Too many open files"},    // ERROR_TOO_MANY_OPEN_FILES
        {ENFILE, 4, "Too many open files"},
        {EACCES, 5, "File access denied"},     // ERROR_ACCESS_DENIED
        {EPERM, 5, "File access denied"},
        {EISDIR, 5, "File access denied"},
        {EROFS, 5, "File access denied"},
        {ENOSPC, 112, nullptr},                // ERROR_DISK_FULL
        {EIO, 123, nullptr},                   // ERROR_INVALID_NAME: a number of its own, as Windows says it
        {ETXTBSY, 32, nullptr},                // ERROR_SHARING_VIOLATION
        {EWOULDBLOCK, 33, nullptr},            // ERROR_LOCK_VIOLATION
    };
    for (const auto& c : cases) {
#ifdef _WIN32
        const int number = c.windows;
#else
        const int number = c.posix;
#endif
        SCOPED_TRACE(number);
        const std::string text = c.text != nullptr ? c.text : "I/O error " + std::to_string(number);
        EXPECT_EQ(file_error_text(number), text);
        EXPECT_EQ(file_failure(number).message(), text);
    }
}

TEST(Failure, AFullStopFollowsACharacterThatSortsAfterIt)
{
    const struct {
        const char* message;
        const char* shown;
    } cases[] = {
        {"File not found", "File not found."},
        {"I/O error 28", "I/O error 28."},  // a digit sorts after "."
        {"a/", "a/."},                       // "/" is the character right after "."
        {"why?", "why?."},
        {"ends:", "ends:."},
        {"done.", "done."},                  // a full stop already
        {"wow!", "wow!"},                    // these sort before "."
        {"'x'", "'x'"},
        {"(x)", "(x)"},
        {"a,", "a,"},
        {"a-", "a-"},
        {"a ", "a "},
        {"", ""},
        {"caf\xc3\xa9", "caf\xc3\xa9."},     // a character above 127 sorts after it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(with_full_stop(c.message), c.shown);
    }
    EXPECT_EQ(Failure::not_float("", TextOrigin::Limit).display_text(), "'' is not a valid floating point value.");
}

TEST(Failure, QuotedTextsKeepTheirCharacters)
{
    // Catalogue bytes are Latin-1 characters; limit texts are UTF-8 already.
    EXPECT_EQ(Failure::not_float("5\xb0", TextOrigin::Catalogue).message(), "'5\xc2\xb0' is not a valid floating point value");
    EXPECT_EQ(Failure::not_float("5\xc2\xb0", TextOrigin::Limit).message(), "'5\xc2\xb0' is not a valid floating point value");
    EXPECT_EQ(Failure::not_integer("x", TextOrigin::Catalogue).message(), "'x' is not a valid integer value");
    // Either side of 127, and both ends of the two-byte forms.
    EXPECT_EQ(Failure::not_float("\x7f\x80\xbf\xc0\xff", TextOrigin::Catalogue).message(),
              "'\x7f\xc2\x80\xc2\xbf\xc3\x80\xc3\xbf' is not a valid floating point value");
}

}  // namespace
}  // namespace pairfold
