/*
 * Checks ParseWebVtt against tables of small WebVTT texts. Each row is parsed into a fresh
 * Document, which is then compared with the cues, styled text, placement or single issue the row
 * expects. Rows share no state, and SCOPED_TRACE puts the row's name into a failure message. An
 * ASSERT guards the places that index the first cue and ends the whole test, while a failed EXPECT
 * lets the remaining rows run.
 */
#include "subtitles/vtt_parser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cue_text.h"

namespace subtitles {
namespace {

using test_support::Describe;
using test_support::ExpectCues;
using test_support::ExpectedCue;
using test_support::ExpectOneIssue;
using test_support::IssueRow;

struct VttRow {
    const char* name;
    std::string input;
    // Start and end are in milliseconds, so 00:03.000 is 3000. Cues are listed in file order, not
    // by time, and an empty list means the input must give no cue.
    std::vector<ExpectedCue> cues;
};

TEST(VttParser, ReadsBlocksAndSkipsWhatIsNotACue) {
    // The arrow inside the NOTE text must not be taken for a timing line, while a real timing line
    // starts a new cue even without a blank line before it.
    const VttRow rows[] = {
        {"header, identifiers, hours optional",
         "WEBVTT\n\n1\n00:00:01.000 --> 00:00:02.500\nHello\nthere\n\nintro-2\n00:03.000 --> "
         "00:04.000\nBye\n",
         {{1000, 2500, "Hello\nthere"}, {3000, 4000, "Bye"}}},
        {"byte-order mark, CRLF, title and header metadata",
         "\xEF\xBB\xBFWEBVTT - Some title\r\nX-TIMESTAMP-MAP=LOCAL:00:00:00.000,MPEGTS:0\r\n\r\n"
         "00:00:01.000 --> 00:00:02.000\r\nA\r\n",
         {{1000, 2000, "A"}}},
        {"NOTE, STYLE and REGION blocks",
         "WEBVTT\n\nNOTE a comment\nthat spans --> lines\n\nSTYLE\n::cue { color: red }\n\n"
         "REGION\nid:fred width:40%\n\nNOTE\n\n00:01.000 --> 00:02.000\nA\n\nNOTE after\n\n"
         "00:03.000 --> 00:04.000\nB\n",
         {{1000, 2000, "A"}, {3000, 4000, "B"}}},
        {"a timing line ends the text before it",
         "WEBVTT\n\n00:01.000 --> 00:02.000\nA\n00:03.000 --> 00:04.000\nB\n",
         {{1000, 2000, "A"}, {3000, 4000, "B"}}},
        {"extra blank lines and no final line end",
         "WEBVTT\n\n\n\n00:01.000 --> 00:02.000\nA\n\n\n\n00:03.000 --> 00:04.000\nB",
         {{1000, 2000, "A"}, {3000, 4000, "B"}}},
        {"zero length kept, order kept",
         "WEBVTT\n\n00:05.000 --> 00:05.000\nflash\n\n00:01.000 --> 00:02.000\nearlier\n",
         {{5000, 5000, "flash"}, {1000, 2000, "earlier"}}},
        {"no blank line after the header",
         "WEBVTT\n00:01.000 --> 00:02.000\nA\n",
         {{1000, 2000, "A"}}},
        {"header only", "WEBVTT\n", {}},
    };
    for (const VttRow& row : rows) {
        SCOPED_TRACE(row.name);
        Document doc;
        ParseWebVtt(row.input, doc);
        EXPECT_EQ(doc.format, SubtitleFormat::WebVtt);
        ExpectCues(doc, row.cues);
        // Everything in these rows is legal input, so skipped notes, styles, regions and header
        // metadata must leave no issue behind.
        EXPECT_TRUE(doc.issues.empty());
    }
}

struct TextRow {
    const char* name;
    std::string payload;
    // The cue as Describe writes it: a mark in square brackets gives the full style of the run
    // after it, so bold inside italic is [bi], not a second [b]. Colours are red, green, blue and
    // alpha in hex, which makes yellow FFFF00FF. Plain text after a styled run carries no mark.
    std::string text;
};

TEST(VttParser, AppliesCueTextTags) {
    const TextRow rows[] = {
        {"bold italic underline", "<b>b</b><i>i</i><u>u</u>", "[b]b[i]i[u]u"},
        {"nesting across lines", "<i>one\n<b>two</b></i> three", "[i]one\n[bi]two three"},
        {"colour class", "<c.yellow>y</c> w", "[#FFFF00FF]y w"},
        {"colour among other classes", "<c.bg_blue.lime.big>g</c>", "[#00FF00FF]g"},
        {"class without a colour", "<c.speaker>s</c>", "s"},
        {"voice with a name", "<v Bob>Hi</v> <v.loud Mary Ann>Yo", "Hi Yo"},
        {"voice with a colour class", "<v.red Bob>stop</v>go",
         "[#FF0000FF]stop"
         "go"},
        {"language and ruby", "<lang en>x</lang><ruby>漢<rt>kan</rt></ruby>", "x漢kan"},
        {"inline timestamps", "one <00:00:01.500>two <00:02.000>three", "one two three"},
        {"unknown tags stripped", "<span>a</span><font color=red>b</font>", "ab"},
        {"references", "&amp;&lt;&gt; a&nbsp;b &#x41;",
         "&<> a\xC2\xA0"
         "b A"},
        {"angle brackets that are text", "1 < 2, <3", "1 < 2, <3"},
        {"an empty closing tag", "<c></>x", "x"},
        {"a timestamp with a stray space", "<00:01.000 >No way!", "No way!"},
        {"a tag cut off at the end", "end<i", "end"},
        {"a closing tag cut off at the end", "<i>one\ntwo</i", "[i]one\n[i]two"},
        {"named references beyond the basic ones", "&copy; &eacute;t&eacute; &amp done",
         "© été & done"},
    };
    for (const TextRow& row : rows) {
        SCOPED_TRACE(row.name);
        Document doc;
        // The payload sits on the lines below a fixed timing line. A payload must not contain a
        // blank line, which would end the cue early.
        ParseWebVtt("WEBVTT\n\n00:01.000 --> 00:02.000\n" + row.payload + "\n", doc);
        ASSERT_EQ(doc.cues.size(), 1u);
        EXPECT_EQ(Describe(doc, doc.cues[0]), row.text);
    }
}

struct SettingsRow {
    const char* name;
    std::string settings;
    // Laid out like a numeric keypad: 1 to 3 are bottom left, centre and right, 5 is the middle,
    // and 7 to 9 are the top row.
    int alignment;
    // Left, right, then the distance from the top or bottom edge that the alignment names.
    Margins margins;
    // Set only when the line is given in percent; a line given as a number moves the vertical
    // margin instead.
    std::optional<Point> position;
};

// Expected boxes follow WebVTT's rules: position and size in percent of the
// 1920x1080 reference, lines 5.33% of its height.
TEST(VttParser, MapsCueSettingsToAlignmentMarginsAndPosition) {
    // Taken from a default Cue, so rows whose settings leave the margins alone follow a change of
    // the defaults. The rows with literal numbers do not.
    const Margins standard = Cue{}.margins;
    const SettingsRow rows[] = {
        {"none", "", 2, standard, std::nullopt},
        {"align left", "align:left", 1, standard, std::nullopt},
        {"align start", "align:start", 1, standard, std::nullopt},
        {"align right", "align:right", 3, standard, std::nullopt},
        {"align end", "align:end", 3, standard, std::nullopt},
        {"line 0 is the top line", "line:0", 8, {96, 96, 0}, std::nullopt},
        {"line 2 from the top", "line:2", 8, {96, 96, 115}, std::nullopt},
        {"line -1 is the bottom line", "line:-1", 2, {96, 96, 0}, std::nullopt},
        {"line -3 from the bottom", "line:-3", 2, {96, 96, 115}, std::nullopt},
        {"line in percent", "line:10%", 8, standard, Point{960, 108}},
        {"line in percent, centred", "line:50%,center", 5, standard, Point{960, 540}},
        {"line in percent, end", "line:90%,end", 2, standard, Point{960, 972}},
        {"position with left text", "position:10% align:left", 1, {192, 0, 54}, std::nullopt},
        {"position centred with size",
         "position:25%,center size:30%",
         2,
         {192, 1152, 54},
         std::nullopt},
        {"size alone", "size:50%", 2, {480, 480, 54}, std::nullopt},
        {"top right", "line:0 position:80% align:right", 9, {0, 384, 0}, std::nullopt},
        {"everything",
         "line:20% position:30%,line-left align:left size:40%",
         7,
         {576, 576, 54},
         Point{576, 216}},
        {"invalid values ignored", "line:abc position:150% size:-5% align:justify", 2, standard,
         std::nullopt},
        {"vertical and region ignored", "vertical:rl region:fred", 2, standard, std::nullopt},
    };
    for (const SettingsRow& row : rows) {
        SCOPED_TRACE(row.name);
        Document doc;
        ParseWebVtt("WEBVTT\n\n00:01.000 --> 00:02.000 " + row.settings + "\nx\n", doc);
        ASSERT_EQ(doc.cues.size(), 1u);
        const Cue& cue = doc.cues[0];
        EXPECT_EQ(cue.alignment, row.alignment);
        EXPECT_EQ(cue.margins, row.margins);
        EXPECT_EQ(cue.position.has_value(), row.position.has_value());
        // A mismatch in presence has already failed above without stopping the test, so both sides
        // are tested here before either optional is read.
        if (cue.position && row.position) {
            EXPECT_NEAR(cue.position->x, row.position->x, 0.5);
            EXPECT_NEAR(cue.position->y, row.position->y, 0.5);
        }
    }
}

TEST(VttParser, ReportsWhatItStepsOver) {
    const IssueRow rows[] = {
        {"no header", "00:01.000 --> 00:02.000\nA\n", 1, 1, "WEBVTT"},
        {"end before start",
         "WEBVTT\n\n00:01.000 --> 00:02.000\nA\n\nid\n00:05.000 --> 00:04.000\nB\n", 1, 7,
         "ends before it starts"},
        {"malformed timing line", "WEBVTT\n\n00:01.000 --> soon\nA\n\n00:03.000 --> 00:04.000\nB\n",
         1, 3, "timing"},
        {"block without timing", "WEBVTT\n\njust some text\nmore\n\n00:03.000 --> 00:04.000\nB\n",
         1, 3, "without a timing line"},
    };
    for (const IssueRow& row : rows) {
        SCOPED_TRACE(row.name);
        Document doc;
        ParseWebVtt(row.input, doc);
        ExpectOneIssue(doc, row);
    }
}

}  // namespace
}  // namespace subtitles
