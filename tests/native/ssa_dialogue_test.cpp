/*
 * Holds ReadUsualDialogue, the quick reader of a Dialogue line, to the results of ReadDialogue,
 * the general one. The quick reader may refuse a line, and the tables state which lines it
 * refuses; when it takes one, its fields must equal the general reader's. ExpectQuickAgrees makes
 * that comparison for the tests that read lines, under a field order that UsualDialogueOrder has
 * classified. The last test pins down which orders count as usual at all.
 */
#include "subtitles/ssa_dialogue.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace subtitles::ssa {
namespace {

// Text is the last of the ten fields, so commas in it belong to the text: "Hello, you" in the
// first row is one field.
const std::vector<Field> kUsualFormat =
    ReadFormat("Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text", true);
// The first field here is Marked in place of Layer, and the quick reader asks for no number there:
// "Marked=0", "5" and an empty field are accepted in the v4 table, while an empty Layer is refused
// in the v4+ one.
const std::vector<Field> kV4Format = DefaultFormat(true, false);

// The quick way must give what the general reader gives, or leave the line to it.
void ExpectQuickAgrees(std::string_view value, bool quick,
                       const std::vector<Field>& format = kUsualFormat) {
    DialogueFields general;
    const std::string skipped = ReadDialogue(value, format, general);
    // What the line does not give must not be kept: the parser reads each
    // line over an earlier line's event.
    DialogueFields fast{.startMs = -1,
                        .endMs = -1,
                        .style = "earlier",
                        .text = "earlier",
                        .layer = 7,
                        .marginL = 7,
                        .marginR = 7,
                        .marginV = 7};
    const bool taken = ReadUsualDialogue(value, UsualDialogueOrder(format), fast);
    // A refusal is checked as strictly as an acceptance. After a refusal the contents of fast are
    // not looked at, since the general reader then has to read the line.
    EXPECT_EQ(taken, quick);
    if (taken) {
        // A line that the general reader skips must be refused by the quick one, which is why the
        // row with its end before its start has false.
        EXPECT_EQ(skipped, "");
        // The -1, 7 and "earlier" put in beforehand must be gone by now, or the comparison fails.
        EXPECT_EQ(fast, general);
    }
}

TEST(SsaDialogue, TheQuickWayReadsWhatTheGeneralOneReads) {
    struct Row {
        const char* name;
        std::string_view value;
        bool quick;  // the quick way takes it
    };
    // Numbers of up to nine digits are taken, as 999999999 fits a 32-bit int and a tenth digit
    // might not. Minutes and seconds are not held to 59: 0:99:99.99 is 6039.99 seconds and lies
    // before 2:00:00.00. The style name ending in "the block" is 42 bytes long after 24 bytes of
    // layer and times, so it passes byte 64 of the line, yet with the 9 bytes of ",,0,0,0,," it
    // stays within the 64 after the times.
    const Row rows[] = {
        {"usual", "0,0:00:01.00,0:00:04.78,Default,Speaker,0,0,0,,Hello, you", true},
        {"two-digit hours", "1,12:34:56.78,12:35:00.00,Sign,,10,20,30,Fx,a", true},
        {"one hour digit, then two", "0,9:59:59.00,10:00:01.00,Default,,0,0,0,,a", true},
        {"two hour digits, then one", "0,10:00:01.00,9:59:59.00,Default,,0,0,0,,a", false},
        {"a mark for a layer digit", ":,0:00:01.00,0:00:02.00,Default,,0,0,0,,a", false},
        {"a digit for the last comma", "0,0:00:01.00,0:00:02.0012Default,,0,0,0,,a", false},
        {"five-digit hours", "0,12345:00:00.00,12345:00:01.00,Default,,0,0,0,,a", true},
        {"six-digit hours", "0,123456:00:00.00,123456:00:01.00,Default,,0,0,0,,a", false},
        {"fields past 59", "0,0:99:99.99,2:00:00.00,Default,,0,0,0,,a", true},
        {"leading zeros", "0,0:00:01.00,0:00:02.00,Default,,0010,0000,7,,a", true},
        {"nine-digit margin", "0,0:00:01.00,0:00:02.00,Default,,999999999,0,0,,a", true},
        {"ten-digit layer", "1234567890,0:00:01.00,0:00:02.00,Default,,0,0,0,,a", false},
        {"negative margin", "0,0:00:01.00,0:00:02.00,Default,,-5,0,0,,a", false},
        {"margin with a blank", "0,0:00:01.00,0:00:02.00,Default,, 5,0,0,,a", false},
        {"margin with junk", "0,0:00:01.00,0:00:02.00,Default,,5px,0,0,,a", false},
        {"empty margin", "0,0:00:01.00,0:00:02.00,Default,,,0,0,,a", false},
        {"empty layer", ",0:00:01.00,0:00:02.00,Default,,0,0,0,,a", false},
        {"blank before a time", "0, 0:00:01.00,0:00:02.00,Default,,0,0,0,,a", false},
        {"one fraction digit", "0,0:00:01.5,0:00:02.00,Default,,0,0,0,,a", false},
        {"three fraction digits", "0,0:00:01.000,0:00:02.00,Default,,0,0,0,,a", false},
        {"one-digit minutes", "0,0:0:01.00,0:00:02.00,Default,,0,0,0,,a", false},
        {"comma in a time", "0,0:00:01,00,0:00:02.00,Default,,0,0,0,,a", false},
        {"letter in a time", "0,0:0x:01.00,0:00:02.00,Default,,0,0,0,,a", false},
        // The bytes either side of the digits.
        {"slash in a time", "0,0:00:01.00,0:00:0/.00,Default,,0,0,0,,a", false},
        {"colon for a digit", "0,10:00:01.00,10:00:02.0:,Default,,0,0,0,,a", false},
        {"high bytes in a time", "0,0:00:\xFA\xFA.00,0:00:02.00,Default,,0,0,0,,a", false},
        {"colon for the dot", "0,0:00:01:00,0:00:02.00,Default,,0,0,0,,a", false},
        {"end before start", "0,0:00:03.00,0:00:02.00,Default,,0,0,0,,a", false},
        {"equal times", "0,0:00:02.00,0:00:02.00,Default,,0,0,0,,a", true},
        {"too few fields", "0,0:00:01.00,0:00:02.00,Default", false},
        {"no Effect comma", "0,0:00:01.00,0:00:02.00,Default,,0,0,0", false},
        {"empty text", "0,0:00:01.00,0:00:02.00,Default,,0,0,0,,", true},
        {"style with blanks and v4 star", "0,0:00:01.00,0:00:02.00, *Sign ,,0,0,0,,a", true},
        {"empty style", "0,0:00:01.00,0:00:02.00,,,0,0,0,,a", true},
        {"style in UTF-8 after the times", "0,0:00:01.00,0:00:02.00,\xD0\xA1\xD1\x82,,0,0,0,,a",
         true},
        {"tab after the times", "0,0:00:01.00,0:00:02.00,\tSign,,0,0,0,,a", true},
        {"text with braces and commas", "0,0:00:01.00,0:00:02.00,Default,,0,0,0,,{\\pos(1,2)}a,b",
         true},
        // The fields after the times are found in the 64 bytes after them.
        {"fields past 64 bytes",
         "0,0:00:01.00,0:00:02.00,A style name long enough to pass the block,,0,0,0,,a", true},
        {"one-digit margins past 64 bytes after the times",
         "0,0:00:01.00,0:00:02.00,A style name long enough to pass the block after the times,,"
         "0,0,0,,a",
         true},
        {"wider margins past 64 bytes after the times",
         "0,0:00:01.00,0:00:02.00,A style name long enough to pass the block after the times,,"
         "10,0,0,,a",
         false},
        {"name past 64 bytes after the times",
         "0,0:00:01.00,0:00:02.00,A style name long enough to pass the block after the,"
         "times of the line,0,0,0,,a",
         false},
        {"fields past 64 bytes, two-digit hours",
         "0,10:00:01.00,10:00:02.00,A style name long enough to pass the block,,0,0,0,,a", true},
        {"one-digit margins, an Effect", "0,0:00:01.00,0:00:02.00,Default,,0,0,0,Fx,a", true},
        {"one-digit margins, a margin of two", "0,0:00:01.00,0:00:02.00,Default,,0,0,10,,a", true},
        {"one-digit margins, a letter for one", "0,0:00:01.00,0:00:02.00,Default,,0,a,0,,a", false},
        {"one-digit margins, a colon for one", "0,0:00:01.00,0:00:02.00,Default,,0,:,0,,a", false},
        {"one-digit margins, a high byte for one", "0,0:00:01.00,0:00:02.00,Default,,0,0,\xBA,,a",
         false},
        {"one-digit margins, no comma after them", "0,0:00:01.00,0:00:02.00,Default,,0,0,0", false},
        {"four-digit margins", "0,0:00:01.00,0:00:02.00,Default,,0000,0102,9999,,a", true},
        {"four-digit margins, an Effect", "0,0:00:01.00,0:00:02.00,Default,,0000,0000,0000,Fx,a",
         true},
        {"four-digit margins, a letter for a digit",
         "0,0:00:01.00,0:00:02.00,Default,,0000,00a0,0000,,a", false},
        {"four-digit margins, a slash for a digit",
         "0,0:00:01.00,0:00:02.00,Default,,0000,0000,000/,,a", false},
        {"four-digit margins, a high byte for a digit",
         "0,0:00:01.00,0:00:02.00,Default,,\xB0"
         "000,0000,0000,,a",
         false},
        {"four-digit margins, a dot for a comma",
         "0,0:00:01.00,0:00:02.00,Default,,0000.0000,0000,,a", false},
        {"four-digit margins, a dot for the second comma",
         "0,0:00:01.00,0:00:02.00,Default,,0000,0000.0000,,a", false},
        {"four-digit margins, a letter for the middle one's last digit",
         "0,0:00:01.00,0:00:02.00,Default,,0000,000a,0000,,a", false},
        {"four-digit margins, no Effect comma", "0,0:00:01.00,0:00:02.00,Default,,0000,0000,0000,",
         false},
        {"four-digit margins, no text", "0,0:00:01.00,0:00:02.00,Default,,0000,0000,0000,,", true},
        {"four-digit margins past 64 bytes after the times",
         "0,0:00:01.00,0:00:02.00,A style name long enough to pass the block after the times,,"
         "0010,0200,3000,,a",
         true},
    };
    // Each line as it is, with a text long enough that the line fills the 64
    // bytes the first fields are read from, and with fields after it in
    // memory that the quick way must not read.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ExpectQuickAgrees(row.value, row.quick);
        // The added letters hold no comma, so they lengthen the last field and leave the row's
        // flag as it was. The temporary string lives until the call returns.
        ExpectQuickAgrees(std::string(row.value) + std::string(64, 'x'), row.quick);
        const std::string followed = std::string(row.value) + ",,0,0,0,,x";
        // The view stops before the added part. In the row with too few fields those bytes would
        // complete the line, so a reader that looked past the end would take it, against the flag.
        ExpectQuickAgrees(std::string_view(followed).substr(0, row.value.size()), row.quick);
    }
}

TEST(SsaDialogue, TheQuickWayReadsV4Lines) {
    struct Row {
        const char* name;
        std::string_view value;
        bool quick;
    };
    const Row rows[] = {
        {"usual", "Marked=0,0:00:01.00,0:00:02.50,*Default,NTP,0000,0000,0000,,text", true},
        {"a number where Marked is", "5,0:00:01.00,0:00:02.50,Default,,0,0,0,,text", true},
        {"empty first field", ",0:00:01.00,0:00:02.50,Default,,0,0,0,,text", true},
        {"bad margin", "Marked=0,0:00:01.00,0:00:02.50,Default,,x,0,0,,text", false},
        {"bad time", "Marked=0,0:00:01.0,0:00:02.50,Default,,0,0,0,,text", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Under the default v4+ order "Marked=0" would stand where a layer number is expected.
        ExpectQuickAgrees(row.value, row.quick, kV4Format);
    }
}

TEST(SsaDialogue, TheQuickWayAgreesAtEveryLength) {
    // Style names and texts of every length put the commas and the line's end
    // on each side of the blocks the quick way reads: the first 64 bytes of
    // the line, and the 64 after the times. The ends of Style and Name must be
    // in them, and the fields after Name too unless they are "d,d,d,," or
    // "dddd,dddd,dddd,," with the text after them.
    struct Middle {
        std::string_view fields;  // from the end of Style to the text
        bool marginsAtOnce;       // one or four digits each, and no Effect
        bool textToo;             // read at once only with a byte of text after them
    };
    // After the 24 bytes up to the style, the first middle, 9 bytes long, fits the block for
    // styles of up to 55 bytes, the second, 18 bytes, up to 46, the third, 10 bytes, up to 54, and
    // the last, 11 bytes, up to 53. Beyond that the last two are refused. The first two are still
    // taken up to 62, while the end of Name fits, the first of them if some text follows.
    const Middle middles[] = {{",,0,0,0,,", true, true},
                              {",,0000,0012,3400,,", true, false},
                              {",,10,0,0,,", false, false},
                              {",,0,0,0,Fx,", false, false}};
    for (const Middle& middle : middles) {
        for (std::size_t styleLength = 0; styleLength < 72; ++styleLength) {
            for (std::size_t textLength = 0; textLength < 24; ++textLength) {
                const std::string value = "0,0:00:01.00,0:00:02.00," +
                                          std::string(styleLength, 's') +
                                          std::string(middle.fields) + std::string(textLength, 't');
                SCOPED_TRACE(value);
                // The style is made of the letter s and holds no comma, so the first match is the
                // real place of the middle, 24 + styleLength.
                const std::size_t styleEnd = value.find(middle.fields);
                // 24 is the length of "0,0:00:01.00,0:00:02.00,", where the second block starts,
                // so 88 is the end of that block counted from the start of the line.
                const bool fieldsFit = styleEnd + middle.fields.size() <= 24 + 64;
                // The 2 stands for the commas that end Style and the empty Name.
                const bool namesFit = styleEnd + 2 <= 24 + 64;
                ExpectQuickAgrees(value, fieldsFit || (middle.marginsAtOnce && namesFit &&
                                                       (textLength > 0 || !middle.textToo)));
            }
        }
    }
}

TEST(SsaDialogue, OnlyTheStandardOrdersAreUsual) {
    EXPECT_EQ(UsualDialogueOrder(kUsualFormat), UsualOrder::V4Plus);
    EXPECT_EQ(UsualDialogueOrder(DefaultFormat(true, true)), UsualOrder::V4Plus);
    // Field names match in any case, and actor is taken for Name.
    EXPECT_EQ(UsualDialogueOrder(ReadFormat(
                  "layer,start,end,style,actor,marginl,marginr,marginv,effect,text", true)),
              UsualOrder::V4Plus);
    EXPECT_EQ(UsualDialogueOrder(kV4Format), UsualOrder::V4);
    EXPECT_EQ(UsualDialogueOrder(ReadFormat(
                  "Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Text", true)),
              UsualOrder::None);
    // Ten fields are present but two have changed places. Read by position, the end time would be
    // stored as the start, so the order must not pass as usual.
    EXPECT_EQ(UsualDialogueOrder(ReadFormat(
                  "Layer, End, Start, Style, Name, MarginL, MarginR, MarginV, Effect, Text", true)),
              UsualOrder::None);
    // The other nine fields are in their places here; a second Start instead of Layer must be
    // enough to refuse the order.
    EXPECT_EQ(UsualDialogueOrder(ReadFormat(
                  "Start, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text", true)),
              UsualOrder::None);
    EXPECT_EQ(UsualDialogueOrder({}), UsualOrder::None);
}

}  // namespace
}  // namespace subtitles::ssa
