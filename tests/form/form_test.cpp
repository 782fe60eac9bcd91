// The window's rules without a window, on both systems: the arguments, the title, where an error box
// may break a line and how it wraps, and the start on a folder or a file.
#include "form.h"

#include "failure.h"
#include "run.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace pairfold::form {
namespace {

using Action = Arguments::Action;

TEST(Form, ReadsTheArguments)
{
    const struct {
        std::vector<std::string> arguments;
        Action action;
        std::vector<std::string> paths;
        const char* problem;
    } cases[] = {
        {{}, Action::Open, {}, ""},
        {{"stars"}, Action::Open, {"stars"}, ""},
        {{"-"}, Action::Open, {"-"}, ""},  // a name, not an option
        {{"--help"}, Action::Help, {}, ""},
        {{"x", "-h"}, Action::Help, {}, ""},
        {{"--bogus", "--version"}, Action::Version, {}, ""},  // help and the version answer first
        {{"--", "--help"}, Action::Open, {"--help"}, ""},    // not past the options' end
        {{"--", "-x"}, Action::Open, {"-x"}, ""},
        {{"--bogus"}, Action::BadUsage, {}, "unknown option '--bogus'"},
        {{"one", "two"}, Action::BadUsage, {"one", "two"}, "one folder or catalogue at most"},
        {{"--", "one", "--"}, Action::BadUsage, {"one", "--"}, "one folder or catalogue at most"},
    };
    for (const auto& c : cases) {
        const Arguments read = read_arguments(c.arguments);
        SCOPED_TRACE(c.arguments.empty() ? std::string("none") : c.arguments.front());
        EXPECT_EQ(read.action, c.action);
        EXPECT_EQ(read.problem, c.problem);
        if (c.action != Action::Help && c.action != Action::Version) {
            EXPECT_EQ(read.paths, c.paths);
        }
    }
    EXPECT_EQ(usage_box_text(read_arguments({"a", "b"})), "One folder or catalogue at most.");
}

TEST(Form, TheHelpNamesTheCatalogueAndTheDisplayLineOnlyWhereAsked)
{
    EXPECT_NE(help_text(false).find("works there on SAC_DSTARS.txt;"), std::string::npos);
    EXPECT_EQ(help_text(false).find("display"), std::string::npos);
    EXPECT_EQ(help_text(true).rfind(help_text(false), 0), 0u);
    EXPECT_NE(help_text(true).find("Without a display, pairfold-convert"), std::string::npos);
}

std::u16string asciiLower(std::u16string_view text)
{
    std::u16string lower(text);
    for (char16_t& c : lower)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    return lower;
}

TEST(Form, TitleFromTheProgramFile)
{
    EXPECT_EQ(application_title(u"/opt/MyTool.Stars.exe", asciiLower), u"Mytool");
    EXPECT_EQ(application_title(u"/a.b/PAIRFOLD", asciiLower), u"Pairfold");
    EXPECT_EQ(application_title(u"x", asciiLower), u"x");
    EXPECT_EQ(application_title(u".hidden", asciiLower), u"");
    EXPECT_EQ(application_title(std::u16string(300, u'A'), asciiLower), u"A" + std::u16string(254, u'a'));
#ifdef _WIN32
    EXPECT_EQ(application_title(u"C:\\Tools\\Stars.exe", asciiLower), u"Stars");
#else
    EXPECT_EQ(application_title(u"/tools/Back\\Slash", asciiLower), u"Back\\slash");  // a name's own character
#endif
}

// The text with '|' after each character where a run without a blank may break.
std::u16string with_breaks_marked(std::u16string_view text)
{
    const std::vector<Break> after = break_opportunities(text);
    std::u16string marked;
    for (std::size_t i = 0; i < text.size(); ++i) {
        marked += text[i];
        if (after[i] == Break::Anywhere || (after[i] == Break::Preferred && (text[i] == u'/' || text[i] == u'\\')))
            marked += u'|';
    }
    return marked;
}

TEST(Form, ABoxBreaksOnlyLongRunsAnywhere)
{
    const std::u16string short_run(long_run - 1, u'x');
    const std::u16string long_run_text(long_run, u'x');
    EXPECT_EQ(with_breaks_marked(short_run + u" a"), short_run + u" a");
    std::u16string marked;
    for (std::size_t i = 0; i < long_run; ++i)
        marked += u"x|";
    EXPECT_EQ(with_breaks_marked(long_run_text + u" a"), marked + u" a");
    // A character beyond the Basic Multilingual Plane stays whole: no mark between its two halves.
    std::u16string stars, starsMarked;
    for (std::size_t i = 0; i < long_run; ++i) {
        stars += u"\U0001F31F";
        starsMarked += u"\U0001F31F|";
    }
    EXPECT_EQ(with_breaks_marked(stars), starsMarked);
    // Unicode's blanks end a run: a no-break space among them, as the label breaking at it does.
    // Every other character joins the runs either side of it into one long enough to break.
    const char16_t blanks[] = {u'\t', u'\n', 0x0B, 0x0C, u'\r', u' ', 0x85, 0xA0, 0x1680, 0x2000, 0x2001, 0x2002, 0x2003,
                               0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
    for (const char16_t blank : blanks) {
        SCOPED_TRACE("U+" + std::to_string(blank));
        const std::u16string text = short_run + blank + short_run;
        EXPECT_EQ(with_breaks_marked(text), text);
    }
    const char16_t others[] = {0x08, 0x0E, 0x84, 0x86, 0x9F, 0xA1, 0x167F, 0x1681, 0x180E, 0x1FFF, 0x200B, 0x2027, 0x202A,
                               0x202E, 0x2030, 0x205E, 0x2060, 0x2FFF, 0x3001, 0xFEFF};
    for (const char16_t other : others) {
        SCOPED_TRACE("U+" + std::to_string(other));
        const std::u16string text = short_run + other + short_run;
        EXPECT_NE(with_breaks_marked(text), text);
    }
}

TEST(Form, ABoxWrapsWithinItsWidth)
{
    const auto units = [](std::u16string_view piece) { return static_cast<int>(piece.size()); };
    const struct {
        std::u16string text;
        int width;
        std::vector<std::u16string> lines;
    } cases[] = {
        {u"short", 10, {u"short"}},
        {u"aaaa bbbb cccc", 10, {u"aaaa bbbb", u"cccc"}},
        {u"aaaa  bbbb", 5, {u"aaaa", u"bbbb"}},  // the blanks at a break end the line before
        {std::u16string(15, u'y') + u"  zz", 10, {std::u16string(15, u'y'), u"zz"}},  // after a line too wide alone too
        {std::u16string(30, u'x'), 10, {std::u16string(10, u'x'), std::u16string(10, u'x'), std::u16string(10, u'x')}},
        {u"a " + std::u16string(15, u'y'), 10, {u"a", std::u16string(15, u'y')}},  // too short a run to break
        // A long path breaks after its separators, never inside a name that fits a line ...
        {u"/home/observer/catalogues/SAC_DSTARS.txt: File not found.", 20,
         {u"/home/observer/", u"catalogues/", u"SAC_DSTARS.txt: File", u"not found."}},
        {u"C:\\Users\\observer\\catalogues\\SAC.txt", 12, {u"C:\\Users\\", u"observer\\", u"catalogues\\", u"SAC.txt"}},
        // ... and inside a name only where the name alone is too wide.
        {u"/" + std::u16string(30, u'x') + u"/a", 10,
         {u"/", std::u16string(10, u'x'), std::u16string(10, u'x'), std::u16string(10, u'x'), u"/a"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wrapped(c.text, c.width, units), c.lines);
}

// In a scratch folder of its own, which holds sub/cat.txt.
class FormStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories("sub/deeper");
        std::ofstream("sub/cat.txt") << "x";
        std::ofstream("sub/deeper/cat.txt") << "x";
    }
    test::ScratchDir dir_;
    const std::filesystem::path root_ = dir_.path();
};

TEST_F(FormStart, AFolderIsWhereTheRunsWork)
{
    EXPECT_EQ(enter_folder_of("sub"), "");
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(root_ / "sub"));
}

TEST_F(FormStart, AFileIsTheCatalogueInItsFolder)
{
    EXPECT_EQ(enter_folder_of("sub/cat.txt"), "cat.txt");
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(root_ / "sub"));
    EXPECT_EQ(enter_folder_of("cat.txt"), "cat.txt");  // in the current folder, which stays
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(root_ / "sub"));
}

// A file's own folder, however deep and however it is named: the last separator parts the two.
TEST_F(FormStart, AFileDeeperOrAbsoluteIsReadInItsOwnFolder)
{
    const struct {
        std::string path;
        std::filesystem::path folder;
    } cases[] = {
        {"sub/deeper/cat.txt", root_ / "sub" / "deeper"},
        {(root_ / "sub" / "cat.txt").string(), root_ / "sub"},
        {(root_ / "sub" / "deeper" / "cat.txt").string(), root_ / "sub" / "deeper"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::filesystem::current_path(root_);
        EXPECT_EQ(enter_folder_of(c.path), "cat.txt");
        EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(c.folder));
    }
}

TEST_F(FormStart, APathThatIsNotThereIsShownWithItsName)
{
    try {
        enter_folder_of("nowhere/cat.txt");
        FAIL() << "no failure";
    } catch (const Failure& failure) {
#ifdef _WIN32
        const int notThere = 3;  // ERROR_PATH_NOT_FOUND
#else
        const int notThere = 2;  // ENOENT
#endif
        EXPECT_EQ(path_failure_text(failure), "nowhere/cat.txt: " + with_full_stop(file_error_text(notThere)));
    }
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(root_));
}

#ifdef PAIRFOLD_FAULT_PRELOAD
// A window without a window: the limit texts as designed, Sort off, and what Start shows.
class QuietView final : public FormView {
public:
    std::string text(Id box) const override { return box == Id::Edit1 ? "2.3" : "9"; }
    bool checked(Id) const override { return false; }
    void enable(Id, bool) override {}
    void focus(Id) override {}
    void show_failure(const std::string& text) override { shown += "[" + text + "]"; }
    std::string shown;
};

// Out of memory in the middle of Start's run is shown as "Out of memory.", and the window program
// goes on. The fault library plays it (a read of the catalogue that gets no memory) in a child: this
// test again, in a process of its own.
TEST_F(FormStart, OutOfMemoryDuringStartIsShownAndTheWindowStays)
{
    if (std::getenv("PAIRFOLD_FORM_CHILD") != nullptr) {
        std::ofstream(catalogue_name, std::ios::binary) << test::numbered_catalogue(200);
        QuietView view;
        start_clicked(view, catalogue_name);
        std::printf("shown: %s\n", view.shown.c_str());
        return;
    }
    const test::Outcome o =
        test::shell(test::preloaded("PAIRFOLD_FORM_CHILD=1 PAIRFOLD_FAULT_READ=" + std::string(catalogue_name) +
                                    ":1000:nomemory") +
                    "/proc/" + std::to_string(::getpid()) + "/exe --gtest_filter=FormStart.OutOfMemoryDuringStartIsShownAndTheWindowStays");
    EXPECT_EQ(o.status, 0) << o.out << o.err;
    EXPECT_NE(o.out.find("shown: [Out of memory.]\n"), std::string::npos) << o.out << o.err;
}
#endif

}  // namespace
}  // namespace pairfold::form
