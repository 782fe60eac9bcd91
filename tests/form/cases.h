// The window's cases, one table each, that both window tests run against their own toolkit: the Qt
// window's (tests/window_qt) and the Win32 window's (tests/win32, under Wine). A row that only one
// toolkit can run says which and why in `only`. Plain C++: UTF-8 texts, no toolkit's types.
#pragma once

#include <string>
#include <vector>

namespace cases {

// The designed places at a text height of 13: a label keeps its place and height and is widened
// only when its caption needs more room.
struct Place {
    const char* name;
    const char* text;
    int left, top, width, height;
    bool enabled;
    bool label;
};
inline constexpr Place places[] = {
    {"CheckBox1", "Sort", 40, 8, 49, 17, true, false},  {"Label1", "Sep\"", 8, 32, 24, 13, true, true},
    {"Edit1", "2.3", 40, 32, 121, 21, false, false},    {"Label2", "m1", 16, 64, 14, 13, true, true},
    {"Edit2", "9", 40, 64, 121, 21, false, false},      {"Label3", "m2", 16, 88, 14, 13, true, true},
    {"Edit3", "9", 40, 88, 121, 21, false, false},      {"Button1", "Start", 40, 120, 121, 25, true, false},
};
inline constexpr int clientWidth = 170;
inline constexpr int clientHeight = 156;
inline constexpr int cornerLeft = 201;
inline constexpr int cornerTop = 167;
inline constexpr const char* caption = "Pairfold";

enum class Key { Tab, BackTab, Left, Up, Right, Down, Return, Enter, Space, Escape };

// Tab and Shift+Tab from Start: the controls the focus visits, in turn.
struct TabOrder {
    const char* row;
    bool sort;
    Key key;
    const char* visited[6];  // up to a null
};
inline constexpr TabOrder tabOrders[] = {
    {"Sort off, Tab", false, Key::Tab, {"CheckBox1", "Button1", "CheckBox1"}},
    {"Sort off, Shift+Tab", false, Key::BackTab, {"CheckBox1", "Button1"}},
    {"Sort on, Tab", true, Key::Tab, {"Edit1", "Edit2", "Edit3", "CheckBox1", "Button1"}},
    {"Sort on, Shift+Tab", true, Key::BackTab, {"CheckBox1", "Edit3", "Edit2", "Edit1", "Button1"}},
};

// On Start and on Sort the arrows move the focus; a box keeps its arrows.
struct Arrow {
    const char* row;
    bool sort;
    const char* from;
    Key key;
    const char* to;
};
inline constexpr Arrow arrows[] = {
    {"Start, right, forwards", true, "Button1", Key::Right, "Edit1"},
    {"Start, down, forwards", true, "Button1", Key::Down, "Edit1"},
    {"Start, left, backwards", true, "Button1", Key::Left, "CheckBox1"},
    {"Start, up, backwards", true, "Button1", Key::Up, "CheckBox1"},
    {"Sort, right, forwards", true, "CheckBox1", Key::Right, "Button1"},
    {"Sort, down, forwards", true, "CheckBox1", Key::Down, "Button1"},
    {"Sort, left, backwards", true, "CheckBox1", Key::Left, "Edit3"},
    {"Sort, up, backwards", true, "CheckBox1", Key::Up, "Edit3"},
    {"Sort, up, disabled boxes skipped", false, "CheckBox1", Key::Up, "Button1"},
    {"Start, down, disabled boxes skipped", false, "Button1", Key::Down, "CheckBox1"},
    {"a box keeps its arrows", true, "Edit2", Key::Down, "Edit2"},
    {"a box keeps its arrows, left", true, "Edit2", Key::Left, "Edit2"},
};

// Which keys run Start, with no catalogue there: a run fails at once with "File not found.", which
// counts the runs.
struct KeyRun {
    const char* row;
    Key key;
    const char* on;
    int runs;
    const char* only;  // null: both toolkits
};
inline constexpr KeyRun keyRuns[] = {
    {"Return on Start", Key::Return, "Button1", 1, nullptr},
    {"keypad Enter on Start", Key::Enter, "Button1", 1,
     "Qt: Win32 has one key code for both Enters, so the Return row is the keypad's too"},
    {"Space on Start", Key::Space, "Button1", 1, nullptr},
    {"Escape on Start", Key::Escape, "Button1", 0, nullptr},
    {"Return on Sort", Key::Return, "CheckBox1", 0, nullptr},
    {"Return in a box", Key::Return, "Edit1", 0, nullptr},
    {"Escape in a box", Key::Escape, "Edit1", 0, nullptr},
};

// One catalogue record: name, magnitudes and separation placed at their columns.
inline std::string record(const std::string& primary, const std::string& secondary, const std::string& separation,
                          char tenths = '2')
{
    std::string line(168, ' ');
    line.replace(5, 5, "PFD 1");
    line.replace(21, 2, "05");
    line.replace(24, 4, std::string("35.") + tenths);
    line.replace(29, 3, "-05");
    line.replace(33, 2, "23");
    line.replace(68, primary.size(), primary);
    line.replace(73, secondary.size(), secondary);
    line.replace(78, separation.size(), separation);
    return line + "\n";
}
inline const std::string header = "|CON|NAME           |R.A.   |DEC.  |COMP|OTHER NAMES|\n";
// The line the default record gives.
inline constexpr const char* defaultLine = "05,35.2,0,-05,23,0,51,PFD1/,Double/_12.5\"_mag_5.1x8.4_PA_,-98\r\n";

// What Start shows for a limit text (Edit1) or a catalogue record: the message with its full stop.
struct Outcome {
    const char* row;
    const char* separationLimit;
    const char* primary;
    const char* secondary;
    const char* separation;
    char tenths;
    const char* shown;  // UTF-8
};
inline constexpr Outcome outcomes[] = {
    {"empty Edit1", "", "5.1", "8.4", "12.5", '2', "'' is not a valid floating point value."},
    {"comma", "2,3", "5.1", "8.4", "12.5", '2', "'2,3' is not a valid floating point value."},
    {"Unicode comes back as typed", "2.3\xe2\x80\xb3", "5.1", "8.4", "12.5", '2',
     "'2.3\xe2\x80\xb3' is not a valid floating point value."},
    {"overflow", "1E400", "5.1", "8.4", "12.5", '2', "Floating point overflow."},
    {"a catalogue byte above 127 is Latin-1", "2.3", "5.1", "8.4", "12.5", '\xb0', "'\xc2\xb0' is not a valid integer value."},
    {"tenths out of range", "2.3", "9E99", "8.4", "12.5", '2', "Invalid floating point operation."},
    {"an ampersand shown as it is", "R&D", "5.1", "8.4", "12.5", '2', "'R&D' is not a valid floating point value."},
};

// Long messages: the error box keeps within the screen and wraps, a run without a blank broken
// where it must; the limit text is Edit1's, `repeat` times `piece`. A path breaks between its names
// (`between_names`): after a separator, never inside a name that fits a line.
struct LongMessage {
    const char* row;
    const char* piece;
    int repeat;
    bool between_names;
};
inline constexpr LongMessage longMessages[] = {
    {"300 letters without a blank", "x", 300, false},
    // A glowing star, two UTF-16 units: so many that the run alone is wider than half a screen.
    {"beyond the Basic Multilingual Plane", "\xf0\x9f\x8c\x9f", 160, false},
    {"words and a long run", "word ", 30, false},
    {"a long path", "/home/observer/catalogues", 12, true},
};

// Whether the box's `lines` of `text` (UTF-16) each end after a path separator or at a blank, the
// last line aside: no line broke inside a name.
inline bool brokeBetweenNames(const std::u16string& text, const std::vector<std::u16string>& lines)
{
    std::size_t at = 0;
    for (std::size_t line = 0; line < lines.size(); ++line) {
        while (at < text.size() && text[at] == u' ')
            ++at;
        if (text.compare(at, lines[line].size(), lines[line]) != 0)
            return false;
        at += lines[line].size();
        const bool last = line + 1 == lines.size();
        if (!last && !(text[at - 1] == u'/' || text[at - 1] == u'\\' || (at < text.size() && text[at] == u' ')))
            return false;
    }
    return at == text.size();
}

}  // namespace cases
