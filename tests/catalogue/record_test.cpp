// Taking a record apart: fields, normalisation, the remembered primary magnitude, and which failure
// wins when several fields are bad.
#include "decimal.h"
#include "failure.h"
#include "record.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

namespace pairfold {
namespace {

using test::make_line;
using test::record_line;
using test::RecordFields;

// One record taken apart by a fresh reader; the record's texts point into the line and the reader,
// so all three live together.
struct OneRecord {
    // The initialisers run in the order the members are declared, so the line is filled before the
    // reader takes it apart, and the reader exists before the reference binds to its result.
    // Moving `record` above either of the others would use an object not yet constructed. A copy
    // of a OneRecord would still refer to the first one's record, so keep it as a local.
    explicit OneRecord(const RecordFields& fields) : line(make_line(record_line(fields))), record(reader.take_apart(line)) {}
    Line line;
    // A reader of its own means no primary magnitude is remembered from an earlier record, so each
    // case stands alone.
    RecordReader reader;
    const Record& record;
};

// The failure message of taking this record apart, or "" when it does not fail.
std::string failure_of(const RecordFields& fields)
{
    // Taking apart happens in the constructor, so building the object is the whole trial. Only a
    // Failure is caught; another kind of exception goes on to the test framework.
    try {
        OneRecord one(fields);
    } catch (const Failure& failure) {
        return failure.message();
    }
    // The tables below expect non-empty messages, so a record that is wrongly accepted shows up as
    // a mismatch with "".
    return "";
}

// Three treatments are told apart. The position fields stay raw with their blanks, the name, pair
// label, magnitudes, separation, position angle and SAO number lose every blank, even inner ones,
// and the second designation and notes keep their leading and inner blanks.
TEST(RecordReader, TakesFieldsAsRawBlankFreeOrRightTrimmed)
{
    RecordFields f;
    f.name = "STF 60 AB";
    f.ra_hours = " 5";
    f.ra_minutes = "35  ";
    f.dec_degrees = "+ 5";
    f.dec_minutes = " 3";
    f.pair_label = "A B";
    f.second_designation = "  ADS 123";
    f.primary = " 6.4";
    // The inner blank goes before the number is read, so this gives the text "8.4" and the value
    // 8.4 rather than a failure.
    f.secondary = "8 .4";
    f.separation = " 1 2 ";
    f.position_angle = " 9 ";
    f.notes = "  Two  spaces, a comma";
    f.sao = " 12 34";
    const OneRecord one(f);
    const Record& r = one.record;
    EXPECT_EQ(r.name, "STF60AB");
    EXPECT_EQ(r.ra_hours, " 5");
    EXPECT_EQ(r.ra_minutes, "35  ");
    EXPECT_EQ(r.dec_degrees, "+ 5");
    EXPECT_EQ(r.dec_minutes, " 3");
    EXPECT_EQ(r.pair_label, "AB");
    EXPECT_EQ(r.second_designation, "  ADS 123") << "blanks at the front and inside stay";
    EXPECT_EQ(r.primary_text, "6.4");
    EXPECT_EQ(r.secondary_text, "8.4");
    EXPECT_EQ(r.separation_text, "12");
    EXPECT_EQ(r.position_angle, "9");
    EXPECT_EQ(r.notes, "  Two  spaces, a comma");
    EXPECT_EQ(r.sao, "1234");
    // The comparison is exact: the value read must be the very double that the literal 6.4 gives.
    EXPECT_EQ(r.primary_value, 6.4);
    EXPECT_EQ(r.secondary_value, 8.4);
    EXPECT_EQ(r.separation_value, 12);
    EXPECT_FALSE(r.variable);
}

TEST(RecordReader, BlankFieldsGiveTheirPlaceholders)
{
    RecordFields f;
    // The primary keeps its default, because a blank one in a fresh reader has no remembered text
    // to fall back on and fails.
    f.pair_label = f.second_designation = f.secondary = f.separation = "";
    f.position_angle = f.notes = f.sao = "";
    const OneRecord one(f);
    const Record& r = one.record;
    EXPECT_EQ(r.pair_label, "");
    EXPECT_EQ(r.second_designation, "");
    EXPECT_EQ(r.secondary_text, "_");
    // A missing magnitude counts as 15 while a missing separation counts as 0, although both show
    // the same "_" text.
    EXPECT_EQ(r.secondary_value, 15);
    EXPECT_EQ(r.separation_text, "_");
    EXPECT_EQ(r.separation_value, 0);
    EXPECT_EQ(r.position_angle, "");  // the line's placeholder is the line's own
    EXPECT_EQ(r.notes, "");
    EXPECT_EQ(r.sao, "");
}

TEST(RecordReader, NormalisesMagnitudes)
{
    const struct {
        const char* primary;
        const char* secondary;
        const char* primary_text;
        const char* secondary_text;
        double primary_value;
        double secondary_value;
        // Set when either magnitude is a variable form. A "_" also reads as 15 but leaves this
        // false, so the value alone does not tell the two apart.
        bool variable;
    } cases[] = {
        {"5.1", "8.4", "5.1", "8.4", 5.1, 8.4, false},
        {"var.", "8.4", "var", "8.4", 15, 8.4, true},
        {"Var.", "8.4", "var", "8.4", 15, 8.4, true},
        {"VAR.", "8.4", "var", "8.4", 15, 8.4, true},
        {"var", "8.4", "var", "8.4", 15, 8.4, true},
        {"Var", "8.4", "var", "8.4", 15, 8.4, true},
        {"VAR", "8.4", "var", "8.4", 15, 8.4, true},
        {"5.1", "var.", "5.1", "var", 5.1, 15, true},   // a variable secondary sets the mark alone
        {"5.1", "VAR", "5.1", "var", 5.1, 15, true},
        {"2v", "8.4", "2", "8.4", 2, 8.4, false},       // "2v" is not a variable form
        {"2 v", "8.4", "2", "8.4", 2, 8.4, false},      // blank-free first, then the "2v" rule
        {"_", "8.4", "_", "8.4", 15, 8.4, false},       // "_" standing in the field reads as 15
        {"5.1", "_", "5.1", "_", 5.1, 15, false},
        {"-1.5", "8.5", "-1.5", "8.5", -1.5, 8.5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.primary) + " / " + c.secondary);
        RecordFields f;
        f.primary = c.primary;
        f.secondary = c.secondary;
        const OneRecord one(f);
    const Record& r = one.record;
        EXPECT_EQ(r.primary_text, c.primary_text);
        EXPECT_EQ(r.secondary_text, c.secondary_text);
        EXPECT_EQ(r.primary_value, c.primary_value);
        EXPECT_EQ(r.secondary_value, c.secondary_value);
        EXPECT_EQ(r.variable, c.variable);
    }
}

// One reader serves all the calls here, since the remembered text lives in the reader and passes
// from one record to the next.
TEST(RecordReader, ABlankPrimaryTakesTheRememberedText)
{
    RecordReader reader;
    RecordFields f;
    Line line;
    // The line is declared outside the lambda because the record's texts point into it and are
    // read after the call returns. The written return type matters too: without it the lambda
    // would return a copy of the record.
    const auto take = [&](const char* primary, const char* secondary = "8.4") -> const Record& {
        f.primary = primary;
        f.secondary = secondary;
        line = make_line(record_line(f));
        return reader.take_apart(line);
    };

    take("Var.");
    // This reference is bound once and read again after later calls, which relies on the reader
    // handing out the same record object each time.
    const Record& r = take("", "9.1");
    EXPECT_EQ(r.primary_text, "var");
    EXPECT_TRUE(r.variable) << "the remembered text is treated as if it stood in the field";
    EXPECT_EQ(r.primary_value, 15);

    take("2v");
    take("");
    EXPECT_EQ(r.primary_text, "2") << "the text remembered is the one before the \"2v\" rule";
    EXPECT_FALSE(r.variable);

    // Only the secondary is variable here. The next record has the default secondary 8.4 and the
    // remembered 7.5, so its mark must be worked out afresh and come out false.
    take("7.5", "var");  // the record's mark does not carry over
    take("");
    EXPECT_EQ(r.primary_text, "7.5");
    EXPECT_FALSE(r.variable);

    // A blank field must not replace the remembered text, or this second blank in a row would find
    // nothing to use.
    take("");
    EXPECT_EQ(r.primary_text, "7.5") << "two blank records in a row keep the same text";
}

TEST(RecordReader, ABlankPrimaryBeforeAnyOtherFailsWithEmptyQuotes)
{
    RecordFields f;
    f.primary = "";
    EXPECT_EQ(failure_of(f), "'' is not a valid floating point value");
}

// Each case starts from default fields that are valid and spoils what it names, so the message can
// come from nowhere else. Bytes above 127 come back as two UTF-8 bytes: \xe9 is shown as \xc3\xa9.
// For the tenths limit, 1E18 is 10^19 tenths, above the 64-bit maximum of about 9.22 x 10^18.
TEST(RecordReader, BadFieldsFailWithTheirMessages)
{
    const struct {
        const char* why;
        RecordFields fields;
        const char* message;
    } cases[] = {
        {"mixed-case variable form", [] { RecordFields f; f.primary = "vAR"; return f; }(),
         "'vAR' is not a valid floating point value"},
        {"no \"2v\" rule for the secondary", [] { RecordFields f; f.secondary = "2 v"; return f; }(),
         "'2v' is not a valid floating point value"},
        {"the quoted text is blank-free", [] { RecordFields f; f.secondary = "8, 4"; return f; }(),
         "'8,4' is not a valid floating point value"},
        {"a tab is not a blank", [] { RecordFields f; f.separation = "1\t2"; return f; }(),
         "'1\t2' is not a valid floating point value"},
        {"bad separation", [] { RecordFields f; f.separation = "12\""; return f; }(),
         "'12\"' is not a valid floating point value"},
        {"a separation beyond double", [] { RecordFields f; f.separation = "1E400"; return f; }(),
         "Floating point overflow"},
        {"too large for tenths", [] { RecordFields f; f.primary = "9E99"; return f; }(),
         "Invalid floating point operation"},
        {"1E18 tenths do not fit 64 bits", [] { RecordFields f; f.primary = "1E18"; return f; }(),
         "Invalid floating point operation"},
        {"rounded even when the figure is var", [] { RecordFields f; f.primary = "1E18"; f.secondary = "var"; return f; }(),
         "Invalid floating point operation"},
        {"tenths digit not a digit", [] { RecordFields f; f.ra_minutes = "35.x"; return f; }(),
         "'x' is not a valid integer value"},
        {"tenths digit a byte above 127, shown as Latin-1", [] { RecordFields f; f.ra_minutes = "35.\xe9"; return f; }(),
         "'\xc3\xa9' is not a valid integer value"},
        {"primary magnitude with a byte above 127, shown as Latin-1", [] { RecordFields f; f.primary = "5\xb0"; return f; }(),
         "'5\xc2\xb0' is not a valid floating point value"},
        {"secondary magnitude with a byte above 127, shown as Latin-1", [] { RecordFields f; f.secondary = "8\xe9"; return f; }(),
         "'8\xc3\xa9' is not a valid floating point value"},
        {"separation with a byte above 127, shown as Latin-1", [] { RecordFields f; f.separation = "12\xff"; return f; }(),
         "'12\xc3\xbf' is not a valid floating point value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(failure_of(c.fields), c.message);
    }
}

// The order fixed here is primary text, secondary text, tenths of the primary, column 28,
// separation. It is not the order of the columns: column 28 ends the right-ascension minutes and
// stands before the magnitudes, yet is checked after them. Each case spoils two neighbouring
// steps, so swapping those steps changes the message. The last case differs: "1E400" is cut to
// four columns, which leaves 1E40, readable as a double but too large for tenths.
TEST(RecordReader, TheFirstBadFieldInTheOrderOfWorkWins)
{
    const struct {
        const char* why;
        RecordFields fields;
        const char* message;
    } cases[] = {
        {"primary before secondary",
         [] { RecordFields f; f.primary = "abc"; f.secondary = "xyz"; return f; }(),
         "'abc' is not a valid floating point value"},
        {"secondary before the tenths of the primary",
         [] { RecordFields f; f.primary = "9E99"; f.secondary = "xyz"; return f; }(),
         "'xyz' is not a valid floating point value"},
        {"tenths of the primary before column 28",
         [] { RecordFields f; f.primary = "9E99"; f.ra_minutes = "35.x"; return f; }(),
         "Invalid floating point operation"},
        {"column 28 before the separation",
         [] { RecordFields f; f.ra_minutes = "35.x"; f.separation = "bad"; return f; }(),
         "'x' is not a valid integer value"},
        {"column 28 before a separation overflow",
         [] { RecordFields f; f.ra_minutes = "35.x"; f.separation = "1E400"; return f; }(),
         "'x' is not a valid integer value"},
        {"secondary before column 28",
         [] { RecordFields f; f.secondary = "8.4.";  f.ra_minutes = "35.x"; return f; }(),
         "'8.4.' is not a valid floating point value"},
        {"a magnitude field cannot overflow: four columns give at most 9E99",
         [] { RecordFields f; f.primary = "1E400"; return f; }(),
         "Invalid floating point operation"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(failure_of(c.fields), c.message);
    }
}

TEST(RecordReader, AMissingColumnReadsAsABlank)
{
    // A line that ends after the right-ascension minutes: everything later reads as blank.
    RecordReader reader;
    RecordFields f;
    const Line full = make_line(record_line(f));
    // Without this call the cut record below would fail, as its primary is blank and nothing would
    // be remembered.
    reader.take_apart(full);  // remembers 5.1
    // The 28 columns kept end with the tenths digit of "35.2", so that field is still whole.
    const Line cut = make_line(record_line(f).substr(0, 28));
    const Record& r = reader.take_apart(cut);
    EXPECT_EQ(r.ra_minutes, "35.2");
    // A raw field keeps its full width, so missing columns give three blanks here, while the
    // blank-free SAO number comes out empty.
    EXPECT_EQ(r.dec_degrees, "   ");
    EXPECT_EQ(r.primary_text, "5.1");
    EXPECT_EQ(r.secondary_text, "_");
    EXPECT_EQ(r.separation_text, "_");
    EXPECT_EQ(r.sao, "");
}

}  // namespace
}  // namespace pairfold
