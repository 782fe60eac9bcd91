// Failure texts: the file error wording and the full-stop rule of the failure display.
#include "failure.h"
#include "system.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace pairfold {
namespace {

TEST(Failure, FileErrorTexts)
{
    const struct {
        int errnum;
        const char* text;
    } cases[] = {
        {ENOENT, "File not found"},   {ENOTDIR, "Invalid filename"},  {ENAMETOOLONG, "Invalid filename"},
        {EMFILE, "Too many open files"}, {ENFILE, "Too many open files"}, {EACCES, "File access denied"},
        {EPERM, "File access denied"}, {EISDIR, "File access denied"}, {EROFS, "File access denied"},
        {ENOSPC, "I/O error 28"},      {EIO, "I/O error 5"},           {ETXTBSY, "I/O error 26"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.errnum);
        EXPECT_EQ(file_error_text(c.errnum), c.text);
        EXPECT_EQ(Failure::file(c.errnum).message(), c.text);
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
}

}  // namespace
}  // namespace pairfold
