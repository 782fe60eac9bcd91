/*
 * Holds the form's behaviour, with the window reached through FormView and text measuring and
 * lower-casing passed in as functions. At the start, read_arguments sorts the command line into an
 * action and paths, and enter_folder_of makes a path's folder the current one. A click on Start
 * then gathers the boxes into RunInputs, runs the conversion and shows a failure as text. The
 * wrapping at the end cuts text into lines at the places break_opportunities marks.
 */
#include "form.h"

#include "failure.h"
#include "run.h"
#include "system.h"

#include <cmath>
#include <cstring>
#include <exception>

namespace pairfold::form {

double scale_for(int text_height)
{
    return text_height == design_text_height ? 1.0 : double(text_height) / design_text_height;
}

// Rounds to the nearest whole number, halves away from zero: 10 at scale 1.25 is 12.5 and becomes
// 13.
int scaled(int designed, double scale) { return static_cast<int>(std::lround(designed * scale)); }

int label_width(int scaled_width, int caption_width) { return scaled_width > caption_width ? scaled_width : caption_width; }

// Half as much again as the caption, plus the frame. Multiplying first keeps the half in whole
// numbers: 75 gives 225 / 2 = 112, where 3 / 2 taken first would give 75.
int caption_room(int caption_width, int frame_room) { return caption_width * 3 / 2 + frame_room; }

void open(FormView& view)
{
    // Each control gets its starting state before the focus is set, so the focus is not given to a
    // control still waiting to be enabled.
    for (const Control& control : controls)
        view.enable(control.id, control.enabled_at_start);
    view.focus(first_focus);
}

// Arrow keys move the focus from the button and the check box alone. Any other control gets None
// for every key, which leaves the arrows in a limit box free for its caret. Return starts a run
// from the button but has no role on the check box.
KeyRole key_role(Id control, Key key)
{
    if (control != Id::Button1 && control != Id::CheckBox1)
        return KeyRole::None;
    switch (key) {
    case Key::Left:
    case Key::Up:
        return KeyRole::FocusBack;
    case Key::Right:
    case Key::Down:
        return KeyRole::FocusOn;
    case Key::Return:
        return control == Id::Button1 ? KeyRole::PressStart : KeyRole::None;
    case Key::Other:
        break;
    }
    return KeyRole::None;
}

// The limits go over as raw text, since run_conversion reads and checks them. Success returns
// without a message; a failure's text is copied out, because the exception is gone once the
// handler ends.
void start_clicked(FormView& view, const std::string& catalogue)
{
    RunInputs inputs;
    inputs.catalogue = catalogue;
    inputs.separation_limit = view.text(Id::Edit1);
    inputs.primary_limit = view.text(Id::Edit2);
    inputs.secondary_limit = view.text(Id::Edit3);
    inputs.sort = view.checked(Id::CheckBox1);
    std::string failure;
    try {
        run_conversion(inputs);
        return;
    } catch (const std::exception& e) {  // the run's own failures, out of memory and the like alike
        failure = display_text_of(e);
    }
    view.show_failure(failure);  // outside the handler: the box may take a while
}

// Changes only whether the limit boxes are enabled. Their texts are still handed over by
// start_clicked when sort is off.
void sort_clicked(FormView& view)
{
    const bool on = view.checked(Id::CheckBox1);
    for (const Id box : {Id::Edit1, Id::Edit2, Id::Edit3})
        view.enable(box, on);
}

// The title is the file name up to its first dot, its first unit kept and the rest lowered:
// "/opt/PAIRFOLD.1.exe" gives "Pairfold". A name that begins with a dot gives an empty title, and
// the result is cut to 255 units.
std::u16string application_title(std::u16string_view program_file,
                                 const std::function<std::u16string(std::u16string_view)>& lower)
{
    const std::size_t slash = program_file.find_last_of(folder_separators_utf16);
    std::u16string_view name = slash == std::u16string_view::npos ? program_file : program_file.substr(slash + 1);
    name = name.substr(0, name.find(u'.'));
    std::u16string title(name.substr(0, 1));
    if (name.size() > 1)
        title += lower(name.substr(1));
    return title.substr(0, 255);
}

namespace {
bool is(const std::string& argument, const char* a, const char* b) { return argument == a || argument == b; }
}  // namespace

Arguments read_arguments(const std::vector<std::string>& arguments)
{
    Arguments read;
    // Help and version are looked for in a pass of their own, so they win over a bad option
    // standing before them: "-x --help" asks for help. The search ends at "--", after which "-h"
    // is a path.
    for (const std::string& argument : arguments) {
        if (argument == "--")
            break;
        if (is(argument, "-h", "--help")) {
            read.action = Arguments::Action::Help;
            return read;
        }
        if (is(argument, "-v", "--version")) {
            read.action = Arguments::Action::Version;
            return read;
        }
    }
    // A lone "-" counts as a path, and so does everything after the first "--": "-- -x" gives the
    // path "-x". The first unknown option ends the pass.
    bool options = true;
    for (const std::string& argument : arguments) {
        if (options && argument == "--") {
            options = false;
        } else if (options && argument.size() > 1 && argument[0] == '-') {
            read.action = Arguments::Action::BadUsage;
            read.problem = "unknown option '" + argument + "'";
            return read;
        } else {
            read.paths.push_back(argument);
        }
    }
    if (read.paths.size() > 1) {
        read.action = Arguments::Action::BadUsage;
        read.problem = "one folder or catalogue at most";
    }
    return read;
}

Answer answer_to(const Arguments& arguments, bool display_line)
{
    switch (arguments.action) {
    case Arguments::Action::Help:
        return {help_text(display_line), false, 0, 1};
    case Arguments::Action::Version:
        return {version_text(), false, 0, 1};
    case Arguments::Action::BadUsage:
    case Arguments::Action::Open:
        break;
    }
    return {"Pairfold: " + arguments.problem + "\n" + help_text(display_line), true, 2, 2};
}

// Turns the problem into a sentence: "unknown option '-x'" gets a capital U, then goes through
// with_full_stop. Only a to z are changed, whatever the locale.
std::string usage_box_text(const Arguments& arguments)
{
    std::string text = arguments.problem;
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return with_full_stop(text);
}

std::string help_text(bool display_line)
{
    std::string help =
        "Usage: Pairfold [options] [FOLDER | CATALOGUE]\n"
        "Converts a double-star catalogue into a .sup catalogue in a window: press Start.\n"
        "Started on a folder, works there on " +
        std::string(catalogue_name) +
        "; started on a file, works in its folder on that file.\n"
        "\n"
        "Options:\n"
        "  -h, --help     Displays help on commandline options.\n"
        "  -v, --version  Displays version information.\n"
        "\n"
        "Arguments:\n"
        "  FOLDER | CATALOGUE  The folder to work in, or the catalogue to read.\n";
    if (display_line)
        help += "\nWithout a display, pairfold-convert does the same conversion on the command line.\n";
    return help;
}

std::string version_text() { return std::string("Pairfold ") + PAIRFOLD_VERSION + "\n"; }

// Returns the catalogue's name relative to the folder entered, or an empty text when the path is
// itself a folder. "/data/stars.txt" enters "/data/" and returns "stars.txt". Failures name the
// whole path as given, also when it is the folder part that could not be entered.
std::string enter_folder_of(const std::string& path)
{
    bool folder = false;
    if (const int error = what_path_names(path, folder))
        throw file_failure(error, path);
    if (folder) {
        if (const int error = enter_folder(path))
            throw file_failure(error, path);
        return {};
    }
    const std::size_t slash = path.find_last_of(folder_separators);
    if (slash == std::string::npos)
        return path;  // in the current folder
    // The folder with its separator, which keeps a root a root: "/" and "C:\", not "" and "C:" (the
    // drive's current folder).
    if (const int error = enter_folder(path.substr(0, slash + 1)))
        throw file_failure(error, path);
    return path.substr(slash + 1);
}

std::string path_failure_text(const std::exception& failure)
{
    if (const auto* file = dynamic_cast<const Failure*>(&failure))
        return file->file_name() + ": " + file->display_text();
    return display_text_of(failure);
}

namespace {

// Unicode's white space: the controls from tab to carriage return, and the separators.
bool blank(char16_t c)
{
    // The no-break spaces 0xA0 and 0x202F count too, so a line may end at them.
    switch (c) {
    case u'\t': case u'\n': case u'\v': case u'\f': case u'\r': case u' ': case 0x85: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

// The first half of a surrogate pair; a break after it would split one character over two lines.
bool high_surrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

}  // namespace

// Entry i tells whether a line may end after unit i. Blanks are preferred places; a run without
// blanks is left whole unless it has at least long_run units, and then it may break anywhere,
// preferably after a slash or backslash, as in a long path.
std::vector<Break> break_opportunities(std::u16string_view text)
{
    std::vector<Break> after(text.size(), Break::None);
    std::size_t run_start = 0;
    // Goes one past the end, so that a run reaching the end of the text is handled as if a blank
    // followed it.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !blank(text[i]))
            continue;
        if (i - run_start >= long_run) {
            for (std::size_t j = run_start; j < i; ++j) {
                if (text[j] == u'/' || text[j] == u'\\')
                    after[j] = Break::Preferred;
                else if (!high_surrogate(text[j]))
                    after[j] = Break::Anywhere;
            }
        }
        if (i < text.size())
            after[i] = Break::Preferred;
        run_start = i + 1;
    }
    return after;
}

// Fills each line as far as the width allows. With one unit per character, width 5 and two letters
// too few for a long run, "ab cd ef" gives "ab cd" and "ef". Empty text gives no lines.
std::vector<std::u16string> wrapped(std::u16string_view text, int width,
                                    const std::function<int(std::u16string_view)>& measure)
{
    const std::vector<Break> after = break_opportunities(text);
    const auto without_end_blanks = [text](std::size_t from, std::size_t to) {
        while (to > from && blank(text[to - 1]))
            --to;
        return text.substr(from, to - from);
    };
    std::vector<std::u16string> lines;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.size();  // the whole rest, when it fits
        if (measure(without_end_blanks(from, end)) > width) {
            std::size_t preferred = 0, anywhere = 0, first = 0;
            // The last unit is left out: a break after it would be the whole rest, already found
            // too wide.
            for (std::size_t i = from; i + 1 < text.size(); ++i) {
                if (after[i] == Break::None)
                    continue;
                if (first == 0)
                    first = i + 1;  // the first piece goes on the line even when it is too wide alone
                // Stopping at the first piece that is too wide relies on the measure not shrinking
                // as text is added. Blanks at the end are not measured, so they never push a word
                // to the next line.
                if (measure(without_end_blanks(from, i + 1)) > width)
                    break;
                (after[i] == Break::Preferred ? preferred : anywhere) = i + 1;
            }
            // 0 means no such place was found, as a recorded end is at least 1. A preferred place
            // wins even over a later one inside a run; with no place at all the rest stays on one
            // line. The end is always past the start, so the loop moves on.
            end = preferred != 0 ? preferred : anywhere != 0 ? anywhere : first != 0 ? first : end;
        }
        lines.emplace_back(without_end_blanks(from, end));
        from = end;
        while (from < text.size() && blank(text[from]))
            ++from;  // the blanks at a break end the line before
    }
    return lines;
}

}  // namespace pairfold::form
