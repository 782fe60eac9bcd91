// The window's rules, once for both toolkits: what the form holds and where, how it scales, what Start
// and Sort do, what the program's title is, which arguments it takes, where it starts, and what an
// error box shows, how the window opens, what the keys do and what the program answers on a terminal.
// No widget lives here. Each toolkit (window/ with Qt, window_win32/ with Win32) draws the controls of
// `controls`, implements the few calls of FormView, opens the form with open(), asks key_role() what
// a key does, and hands Start and Sort to start_clicked() and sort_clicked(); it adds only what its
// toolkit itself decides (fonts, frames, how a key reaches a control).
#pragma once

#include "run.h"

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pairfold::form {

// The designed geometry, in pixels for a window font whose text height is design_text_height: the
// client area and the outer corner, frame included, in screen pixels. Not centred.
inline constexpr int design_text_height = 13;
inline constexpr int client_width = 170;
inline constexpr int client_height = 156;
inline constexpr int outer_left = 201;
inline constexpr int outer_top = 167;
// The window font: its face and size in points.
inline constexpr const char* font_face = "MS Sans Serif";
inline constexpr int font_points = 8;
// The caption of the window. Each error box is captioned with the application title instead.
inline constexpr const char* caption = "Pairfold";

// The controls, in tab order; the labels take no focus.
enum class Id { Button1, Edit1, Edit2, Edit3, CheckBox1, Label1, Label2, Label3 };
enum class Kind { Button, Edit, CheckBox, Label };

// Each control's role, written here once: Button1 is Start, which runs the conversion; CheckBox1 is
// Sort, which turns the filter on and the three limit boxes with it; Edit1 to Edit3 are the
// separation, primary and secondary magnitude limits; Label1 to Label3 name them.
struct Control {
    Id id;
    const char* name;  // the control's name in the code and for a test, "Edit1"
    Kind kind;
    const char* text;  // a caption, or the starting text of a box (UTF-8)
    int left, top, width, height;
    bool enabled_at_start;        // the limit boxes start disabled, as Sort starts off
    const char* accessible_name;  // what a screen reader says for a box, which its label says too little of
    Id buddy;                     // for a label, the box it names; its own id otherwise
};

inline constexpr std::array<Control, 8> controls{{
    {Id::Button1, "Button1", Kind::Button, "Start", 40, 120, 121, 25, true, nullptr, Id::Button1},
    {Id::Edit1, "Edit1", Kind::Edit, default_separation_limit, 40, 32, 121, 21, false, "Separation limit, arcseconds", Id::Edit1},
    {Id::Edit2, "Edit2", Kind::Edit, default_primary_limit, 40, 64, 121, 21, false, "Primary magnitude limit", Id::Edit2},
    {Id::Edit3, "Edit3", Kind::Edit, default_secondary_limit, 40, 88, 121, 21, false, "Secondary magnitude limit", Id::Edit3},
    {Id::CheckBox1, "CheckBox1", Kind::CheckBox, "Sort", 40, 8, 49, 17, true, nullptr, Id::CheckBox1},
    {Id::Label1, "Label1", Kind::Label, "Sep\"", 8, 32, 24, 13, true, nullptr, Id::Edit1},
    {Id::Label2, "Label2", Kind::Label, "m1", 16, 64, 14, 13, true, nullptr, Id::Edit2},
    {Id::Label3, "Label3", Kind::Label, "m2", 16, 88, 14, 13, true, nullptr, Id::Edit3},
}};

// The control that has the focus when the window opens: Start.
inline constexpr Id first_focus = Id::Button1;

// The scale for a window font of this text height: exactly 1 at the designed height, otherwise the
// ratio, which multiplies every position and size, the client area included.
double scale_for(int text_height);
// A designed length at a scale, to the nearest pixel.
int scaled(int designed, double scale);
// A label sizes itself to its caption as the design font's labels did: a font whose text runs wider
// than the design font's widens the label from its left edge instead of clipping it.
int label_width(int scaled_width, int caption_width);

// The room an error box keeps for its caption, so that the window manager never cuts it ("Pa...d"):
// half as much again as the caption's own width, beside `frame_room`, what the toolkit's frame takes
// for its icon and buttons.
int caption_room(int caption_width, int frame_room);

// What the form needs of a toolkit: the text of a box as typed (UTF-8), whether Sort is on, enabling
// a control, giving one the focus, and showing a failure's text in the error box.
class FormView {
public:
    virtual std::string text(Id box) const = 0;
    virtual bool checked(Id check_box) const = 0;
    virtual void enable(Id control, bool on) = 0;
    virtual void focus(Id control) = 0;
    virtual void show_failure(const std::string& text) = 0;

protected:
    ~FormView() = default;
};

// The window's state as it opens, once its controls are made: each control enabled as the table
// says, and the focus on first_focus.
void open(FormView& view);

// The keys whose role on a control is the form's, beyond what a toolkit's controls do themselves
// (Tab, and Space on a button, which presses it).
enum class Key { Left, Up, Right, Down, Return, Other };  // Return: either Enter key
enum class KeyRole { None, FocusBack, FocusOn, PressStart };
// On Start and on Sort the arrow keys move the focus: left and up back, right and down on, in tab
// order; a box keeps its arrows. Enter on Start presses it, as Space does; Enter elsewhere does nothing.
KeyRole key_role(Id control, Key key);

// Start: runs the conversion of `catalogue` in the current folder with the three limit texts and the
// Sort switch as they stand; a run that fails, on any exception, shows its text. The window stays.
void start_clicked(FormView& view, const std::string& catalogue);
// Sort: enables the three boxes when on, disables them when off; their texts stay.
void sort_clicked(FormView& view);

// The application title for the program file: its name without the folder, cut before its first full
// stop, the first character kept as it is and the rest through `lower` (the toolkit's lower case), at
// most 255 characters. "/opt/MyTool.Stars.exe" gives "Mytool". UTF-16, as both toolkits hold names.
std::u16string application_title(std::u16string_view program_file,
                                 const std::function<std::u16string(std::u16string_view)>& lower);

// The command line, after the program's name. -h/--help and -v/--version answer wherever they stand
// before "--"; else any other argument starting with "-" (but "-" itself) before "--" is bad usage, as
// is more than one path.
struct Arguments {
    enum class Action { Open, Help, Version, BadUsage } action = Action::Open;
    std::vector<std::string> paths;  // at most one for Open
    std::string problem;             // for BadUsage: "unknown option '-x'", without a full stop
};
Arguments read_arguments(const std::vector<std::string>& arguments);
// What the program answers, without a window, to --help, --version and bad usage: the text, whether
// it goes to standard error, and the exit status once it is written; `display_line` as help_text's.
// Help or the version that cannot be written ends with 1; bad usage ends with 2 all the same.
struct Answer {
    std::string text;
    bool to_error;
    int status;
    int status_unwritten;
};
Answer answer_to(const Arguments& arguments, bool display_line);  // for all but Open
// Bad usage as an error box says it, where there is no terminal: "One folder or catalogue at most."
std::string usage_box_text(const Arguments& arguments);
// The help text. `display_line` adds the last line, which says what to use without a display.
std::string help_text(bool display_line);
std::string version_text();  // "Pairfold 0.1.0\n"

// Starting on a path: a folder is where the runs work; a file is the catalogue they read, and its
// folder (of the path as given, a link not followed) is where they work. Makes that folder the current
// one and returns the catalogue's name in it, or an empty name for a folder. Throws the file Failure,
// naming `path`, of a path that is not there or a folder that cannot be entered. Nothing is read.
std::string enter_folder_of(const std::string& path);
// What the error box shows for a failure of enter_folder_of, where the program was started on a
// path: "path: message."
std::string path_failure_text(const std::exception& failure);

// Where the error box may break a line of `text`, best first: after a blank, and after a path
// separator ('/', '\\') inside a run of at least long_run characters without a blank (Preferred);
// after any other character of such a run, never between the two halves of a surrogate pair
// (Anywhere), taken only where a piece between preferred breaks is too wide alone, so that a long
// path breaks between its names and a long message wraps within the screen. The blanks are
// Unicode's white space.
inline constexpr std::size_t long_run = 24;
enum class Break : unsigned char { None, Anywhere, Preferred };
std::vector<Break> break_opportunities(std::u16string_view text);
// The text in lines no wider than `width` by `measure` (the pixels of a piece of text), each broken at
// the last preferred opportunity that fits, else at the last one of any kind that fits; a line ends
// at a break without the blanks at its end. Both toolkits' boxes show these lines.
std::vector<std::u16string> wrapped(std::u16string_view text, int width,
                                    const std::function<int(std::u16string_view)>& measure);

}  // namespace pairfold::form
