// Reading catalogue lines: line ends, lone carriage returns, byte 26, long lines, buffer edges.
#include "failure.h"
#include "line_reader.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace pairfold {
namespace {

using test::ScratchDir;
using test::write_file;

struct ReadLine {
    std::string text;  // the first 168 columns, trailing blanks dropped
    bool blank;
};

ReadLine taken(const Line& line)
{
    std::string text(line.text, Line::columns);
    text.erase(text.find_last_not_of(' ') + 1);
    return {text, line.blank};
}

// Every line of an input, read through a buffer of `buffer_size` bytes.
std::vector<ReadLine> read_all(std::string_view bytes, std::size_t buffer_size = io_buffer_size)
{
    test::Pieces input(bytes);
    LineReader reader(input, buffer_size);
    std::vector<ReadLine> lines;
    Line line;
    while (reader.read_line(line))
        lines.push_back(taken(line));
    EXPECT_TRUE(line.blank) << "the input's end leaves the line blank";
    return lines;
}

// Every line of bytes held in memory.
std::vector<ReadLine> read_all_in_memory(std::string_view bytes)
{
    LineReader reader(bytes);
    std::vector<ReadLine> lines;
    Line line;
    while (reader.read_line(line))
        lines.push_back(taken(line));
    return lines;
}

std::vector<std::string> texts(const std::vector<ReadLine>& lines)
{
    std::vector<std::string> out;
    for (const auto& l : lines)
        out.push_back(l.text);
    return out;
}

using Lines = std::vector<std::string>;

TEST(LineReader, EndsLinesAtLineFeedsAndCarriageReturnLineFeeds)
{
    const struct {
        const char* name;
        std::string bytes;
        Lines lines;
    } cases[] = {
        {"line feeds", "a\nb\n", {"a", "b"}},
        {"CR LF", "a\r\nb\r\n", {"a", "b"}},
        {"no line end at the end", "a\nb", {"a", "b"}},
        {"lone CR is dropped and joins", "a\rb\nc", {"ab", "c"}},
        {"CR CR LF: the first CR is lone", "a\r\r\nb", {"a", "b"}},
        {"CR at the very end", "a\nb\r", {"a", "b"}},
        {"second line end makes an empty line", "a\nb\n\n", {"a", "b", ""}},
        {"empty file: no line", "", {}},
        {"one line end: one empty line", "\n", {""}},
        {"byte 26 ends the input", std::string("a\nb\x1a\nc\n"), {"a", "b"}},
        {"byte 26 at a line start", std::string("a\n\x1a" "b\n"), {"a"}},
        {"byte 26 first", std::string("\x1a" "a\n"), {}},
        {"byte 26 inside a line", std::string("ab\x1a" "cd\nef\n"), {"ab"}},
        // A long line is read in place when its kept columns hold no CR; a lone CR there is dropped
        // and shifts the columns after it, a CR past column 168 changes nothing kept.
        {"lone CR inside the kept columns of a long line",
         std::string(100, 'a') + "\r" + std::string(100, 'b') + "\n",
         {std::string(100, 'a') + std::string(68, 'b')}},
        {"lone CR as column 168 of a long line",
         std::string(167, 'a') + "\r" + std::string(10, 'b') + "\n",
         {std::string(167, 'a') + "b"}},
        {"lone CR past the kept columns", std::string(168, 'a') + "\r" + std::string(10, 'b') + "\n",
         {std::string(168, 'a')}},
        {"bytes 0 and above 127 kept", std::string("a\0b\xe9\xff\n", 6), {std::string("a\0b\xe9\xff", 5)}},
    };
    // Tiny buffers put the buffer's edge at every place in the line ends and the end mark.
    for (const std::size_t buffer_size : {io_buffer_size, std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", buffer of " + std::to_string(buffer_size));
            EXPECT_EQ(texts(read_all(c.bytes, buffer_size)), c.lines);
        }
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", in memory");
        EXPECT_EQ(texts(read_all_in_memory(c.bytes)), c.lines);
    }
}

TEST(LineReader, KeepsTheFirst168ColumnsOfALongLineAndPadsShortOnes)
{
    std::string longest(100000, 'x');
    longest[167] = 'y';
    longest[168] = 'z';  // column 169: not kept
    const auto lines = read_all(longest + "\nshort\n");
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[0].text, std::string(167, 'x') + "y");
    EXPECT_EQ(lines[1].text, "short");
    EXPECT_FALSE(lines[1].blank);
}

TEST(LineReader, BlankMeansTheWholeLineEvenPastColumn168)
{
    const auto lines = read_all("   \n \r \n" + std::string(300, ' ') + "x\n\t\n");
    ASSERT_EQ(lines.size(), 4U);
    EXPECT_TRUE(lines[0].blank);
    EXPECT_TRUE(lines[1].blank) << "a dropped carriage return leaves a blank line blank";
    EXPECT_FALSE(lines[2].blank) << "a character after column 168 makes the line not blank";
    EXPECT_EQ(lines[2].text, "");
    EXPECT_FALSE(lines[3].blank) << "a tab is not a blank";

    // Lines of blanks on either side of column 168, ended by LF or CR LF, read from a file and
    // where they stand in memory: all blank.
    for (const std::size_t width : {std::size_t{167}, std::size_t{168}, std::size_t{169}, std::size_t{300}}) {
        for (const char* end : {"\n", "\r\n"}) {
            SCOPED_TRACE(std::to_string(width) + " blanks and " + (end[0] == '\r' ? "CR LF" : "LF"));
            const std::string text = "x\n" + std::string(width, ' ') + end + "y\n";
            for (const auto& read : {read_all(text), read_all_in_memory(text)}) {
                ASSERT_EQ(read.size(), 3U);
                EXPECT_TRUE(read[1].blank);
                EXPECT_FALSE(read[2].blank);
            }
        }
    }
}

TEST(LineReader, ReadsAcrossItsBufferEdges)
{
    // Lines of 100 columns cross the buffer edge at varying points; a CR LF split by the edge and a
    // byte 26 directly after it are the cases that matter.
    constexpr std::size_t edge = io_buffer_size;
    std::string bytes;
    Lines expected;
    for (int i = 0; i < 2000; ++i) {
        // Short lines go through the line's own storage, long ones are read in place when whole.
        std::string text = std::to_string(i);
        text.resize(i % 3 == 0 ? 250 : 100, static_cast<char>('a' + i % 26));
        bytes += text + "\r\n";
        expected.push_back(text.substr(0, Line::columns));
    }
    EXPECT_EQ(texts(read_all(bytes)), expected);

    std::string split(edge - 1, 'q');
    split += "\r\nnext\n";  // the CR is the buffer's last byte, the LF the next buffer's first
    const auto lines = read_all(split);
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[1].text, "next");

    std::string marked(edge, 'q');
    marked[edge - 1] = '\n';
    marked += "\x1a" "after";
    EXPECT_EQ(read_all(marked).size(), 1U) << "byte 26 as the first byte of a buffer still ends the input";
}

#ifndef _WIN32  // a folder opened for reading, which only POSIX systems allow
TEST(LineReader, AFailedReadIsAFileFailure)
{
    const int fd = ::open(".", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    InputBytes bytes(InputSource{fd});
    LineReader reader(bytes);
    Line line;
    try {
        reader.read_line(line);
        ADD_FAILURE() << "reading a folder must fail";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.message(), "File access denied");  // EISDIR
    }
    ::close(fd);
}
#endif

}  // namespace
}  // namespace pairfold
