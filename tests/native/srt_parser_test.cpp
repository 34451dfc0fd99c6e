/*
 * Feeds SubRip text to ParseSubRip and compares the Document it fills with cues written out by
 * hand, or with a second parse of the same text. The table tests give a row's input a fresh
 * Document, and the helpers from cue_text.h turn its cues into strings such as "[i]a" that a row
 * can spell out. The tables cover the layout of a file first, then markup inside a cue's text;
 * line ends, defaults and reported problems follow. OneCue and WithLineEnds build inputs, so a
 * change to either changes what many rows mean.
 */
#include "subtitles/srt_parser.h"

#include <gtest/gtest.h>

#include <cstdint>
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

// One case, shared by the layout and the markup tables. The input is a whole file and not a single
// cue, and the cues stand in the order the document must hold them. An empty list says that the
// input gives no cue.
struct SrtRow {
    const char* name;
    std::string input;
    std::vector<ExpectedCue> cues;
};

TEST(SrtParser, ToleratesRealWorldLayouts) {
    // Rows that share this result differ in layout alone. Times are in milliseconds, so
    // 00:00:02,500 is 2500, and the two text lines are joined by \n whatever line ends the input
    // had.
    const std::vector<ExpectedCue> two = {{1000, 2500, "Hello\nthere"}, {3000, 4000, "Bye"}};
    // The digits after the comma are a decimal fraction of a second: 0:0:2,5 gives 2500, and
    // 01:02:03,004 gives 3600000 + 120000 + 3000 + 4 = 3723004. A number line before a timing line
    // is judged by its form and by the blank line before it. A plain 2 is an index with or without
    // that blank line; 2.2 is dropped after a blank line but stays text straight after text. A
    // word stays text even after a blank line.
    const SrtRow rows[] = {
        {"LF",
         "1\n00:00:01,000 --> 00:00:02,500\nHello\nthere\n\n2\n00:00:03,000 --> "
         "00:00:04,000\nBye\n",
         two},
        {"CRLF",
         "1\r\n00:00:01,000 --> 00:00:02,500\r\nHello\r\nthere\r\n\r\n2\r\n"
         "00:00:03,000 --> 00:00:04,000\r\nBye\r\n",
         two},
        {"lone CR",
         "1\r00:00:01,000 --> 00:00:02,500\rHello\rthere\r\r2\r00:00:03,000 --> 00:00:04,000\rBye",
         two},
        {"byte-order mark",
         "\xEF\xBB\xBF"
         "1\n00:00:01,000 --> 00:00:02,500\nHello\nthere\n\n2\n"
         "00:00:03,000 --> 00:00:04,000\nBye\n",
         two},
        {"a second mark where two files were joined",
         "1\n00:00:01,000 --> 00:00:02,500\nHello\nthere\n\n\xEF\xBB\xBF"
         "2\n00:00:03,000 --> 00:00:04,000\nBye\n",
         two},
        {"a mark after the one dropped is text",
         "1\n00:00:01,000 --> "
         "00:00:02,500\n\xEF\xBB\xBF\xEF\xBB\xBFHello\n\xEF\xBB\xBF\xEF\xBB\xBF\n",
         {{1000, 2500, "\xEF\xBB\xBFHello\n\xEF\xBB\xBF"}}},
        {"no index numbers",
         "00:00:01,000 --> 00:00:02,500\nHello\nthere\n\n00:00:03,000 --> 00:00:04,000\nBye", two},
        {"no blank line between cues",
         "1\n00:00:01,000 --> 00:00:02,500\nHello\nthere\n2\n00:00:03,000 --> 00:00:04,000\nBye\n",
         two},
        {"neither blank line nor index",
         "00:00:01,000 --> 00:00:02,500\nHello\nthere\n00:00:03,000 --> 00:00:04,000\nBye\n", two},
        {"extra blank lines",
         "\n\n1\n00:00:01,000 --> 00:00:02,500\nHello\nthere\n\n\n\n\n2\n"
         "00:00:03,000 --> 00:00:04,000\nBye\n\n\n",
         two},
        {"dots for commas",
         "1\n00:00:01.000 --> 00:00:02.500\nHello\nthere\n\n2\n00:00:03.000 --> "
         "00:00:04.000\nBye\n",
         two},
        {"short fields",
         "1\n0:0:1,0 --> 0:0:2,5\nHello\nthere\n\n2\n0:00:3,000 --> 00:0:04,00\nBye\n", two},
        {"minutes and seconds only",
         "1\n00:01,000 --> 00:02,500\nHello\nthere\n\n2\n00:03,000 --> 00:04,000\nBye\n", two},
        {"spaces, longer arrow, box coordinates",
         "  1  \n 00:00:01,000  --->  00:00:02,500  X1:10 X2:20 Y1:5 Y2:9 \nHello\nthere\n\n2\n"
         "00:00:03,000-->00:00:04,000\nBye\n",
         two},
        {"short and spaced arrows",
         "1\n00:00:01,000 -> 00:00:02,500\nHello\nthere\n\n2\n00:00:03,000 - > 00:00:04,000\nBye\n",
         two},
        {"an arrow with a space before its head",
         "1\n00:00:01,000 -- > 00:00:02,500\nHello\nthere\n\n2\n00:00:03,000 -- >00:00:04,000\nBye",
         two},
        {"fullwidth colons and commas",
         "1\n00：00：01，000 --> 00：00：02，500\nHello\nthere\n\n2\n"
         "00:00:03,000 --> 00：00：04,000\nBye\n",
         two},
        {"a stray number where the index belongs",
         "1\n00:00:01,000 --> 00:00:02,500\nHello\nthere\n\n2.2\n00:00:03,000 --> "
         "00:00:04,000\nBye\n",
         two},
        {"a negative number where the index belongs",
         "1\n00:00:01,000 --> 00:00:02,500\nHello\nthere\n\n-5\n00:00:03,000 --> "
         "00:00:04,000\nBye\n",
         two},
        {"hours and milliseconds",
         "7\n01:02:03,004 --> 12:00:00,999\nLate\n",
         {{3723004, 43200999, "Late"}}},
        {"out of order stays in file order",
         "2\n00:00:05,000 --> 00:00:06,000\nSecond\n\n1\n00:00:01,000 --> 00:00:02,000\nFirst\n",
         {{5000, 6000, "Second"}, {1000, 2000, "First"}}},
        {"zero length kept", "1\n00:00:05,000 --> 00:00:05,000\nFlash\n", {{5000, 5000, "Flash"}}},
        {"number as the last text line",
         "1\n00:00:01,000 --> 00:00:02,000\nThe answer:\n42\n\n2\n00:00:03,000 --> "
         "00:00:04,000\nYes\n",
         {{1000, 2000, "The answer:\n42"}, {3000, 4000, "Yes"}}},
        {"blank line inside the text",
         "1\n00:00:01,000 --> 00:00:02,000\nfirst\n\nsecond\n\n2\n00:00:03,000 --> "
         "00:00:04,000\nnext\n",
         {{1000, 2000, "first\n\nsecond"}, {3000, 4000, "next"}}},
        {"blank line between timing and text",
         "1\n00:00:01,000 --> 00:00:02,000\n\nlate text\n\n2\n00:00:03,000 --> 00:00:04,000\nB\n",
         {{1000, 2000, "late text"}, {3000, 4000, "B"}}},
        {"cue without text",
         "1\n00:00:01,000 --> 00:00:02,000\n\n2\n00:00:03,000 --> 00:00:04,000\nB\n",
         {{1000, 2000, ""}, {3000, 4000, "B"}}},
        {"not timing lines",
         "1\n00:00:01,000 --> 00:00:02,000\n10:30 -> meeting\n00:00:01 -> x\n",
         {{1000, 2000, "10:30 -> meeting\n00:00:01 -> x"}}},
        {"a number line that ends the text before a timing line",
         "1\n00:00:01,000 --> 00:00:02,000\nThe score:\n2.2\n00:00:03,000 --> 00:00:04,000\nYes\n",
         {{1000, 2000, "The score:\n2.2"}, {3000, 4000, "Yes"}}},
        {"a word where the index belongs stays text",
         "1\n00:00:01,000 --> 00:00:02,000\nfirst\n\nsecond\n00:00:03,000 --> 00:00:04,000\nB\n",
         {{1000, 2000, "first\n\nsecond"}, {3000, 4000, "B"}}},
        {"empty input", "", {}},
    };
    for (const SrtRow& row : rows) {
        SCOPED_TRACE(row.name);
        Document doc;
        ParseSubRip(row.input, doc);
        // This holds for the empty input too: the format is set even when no cue is found.
        EXPECT_EQ(doc.format, SubtitleFormat::SubRip);
        ExpectCues(doc, row.cues);
    }
}

// Wraps a cue body in an index, a timing line from 1000 to 2000 ms and a final line end. The body
// may hold blank lines, as they do not end a cue; a timing line in it would start a second cue and
// break the rows that expect one.
std::string OneCue(const std::string& text) {
    return "1\n00:00:01,000 --> 00:00:02,000\n" + text + "\n";
}

TEST(SrtParser, AppliesTagsOverridesAndReferences) {
    // In the expected strings a bracket gives the look of the run after it, and a run in the
    // default look has none: "[s]de" is a struck d and a plain e. Colours are written RRGGBBAA, so
    // #00ff80 comes out opaque as 00FF80FF. The number after a cue's text is its alignment. One
    // line end may fall inside a tag; with two inside, as in "<b\n\nc>", the characters stay text.
    const SrtRow rows[] = {
        {"italic bold underline strike",
         OneCue("<i>a</i><b>b</b><u>c</u><s>d</s>e"),
         {{1000, 2000, "[i]a[b]b[u]c[s]de"}}},
        {"nested and upper case", OneCue("<I>a<B>b</B>c</I>"), {{1000, 2000, "[i]a[bi]b[i]c"}}},
        {"tag spanning lines",
         OneCue("<i>one\ntwo</i> three"),
         {{1000, 2000, "[i]one\n[i]two three"}}},
        {"unclosed tag ends with its cue",
         "1\n00:00:01,000 --> 00:00:02,000\n<i>open\n\n2\n00:00:03,000 --> 00:00:04,000\nplain\n",
         {{1000, 2000, "[i]open"}, {3000, 4000, "plain"}}},
        {"stray closing tag", OneCue("a</i>b"), {{1000, 2000, "ab"}}},
        {"font colour by name",
         OneCue("<font color=\"red\">r</font>w"),
         {{1000, 2000, "[#FF0000FF]rw"}}},
        {"font colour #RRGGBB unquoted",
         OneCue("<font color=#00ff80>g</font>"),
         {{1000, 2000, "[#00FF80FF]g"}}},
        {"font colour #RRGGBBAA",
         OneCue("<font color='#10203040'>t</font>"),
         {{1000, 2000, "[#10203040]t"}}},
        {"font colour without '#'",
         OneCue("<font color=\"FFFF00\">y</font>"),
         {{1000, 2000, "[#FFFF00FF]y"}}},
        {"nested fonts restore the outer colour",
         OneCue("<font color=\"blue\">b<font color=\"lime\">l</font>b</font>w"),
         {{1000, 2000, "[#0000FFFF]b[#00FF00FF]l[#0000FFFF]bw"}}},
        {"font face",
         OneCue("<font face=\"Times New Roman\" color=\"yellow\">t</font>"),
         {{1000, 2000, "[#FFFF00FF font=Times New Roman]t"}}},
        // The attributes are read once for both: each one's first value counts.
        {"font colour and face given twice",
         OneCue("<font selected face='A' COLOR=red face=\"B\" color=\"lime\">t</font>"),
         {{1000, 2000, "[#FF0000FF font=A]t"}}},
        {"unknown colour keeps the current one",
         OneCue("<font color=\"nonsense\">x</font>"),
         {{1000, 2000, "x"}}},
        {"tag broken across a line end",
         OneCue("<font\ncolor=\"red\">r</font> <i\n>i</i> <font color=lime\n>g</font>"),
         {{1000, 2000, "[#FF0000FF]r [i]i [#00FF00FF]g"}}},
        {"no tag across a whole line",
         OneCue("a <b\nsome text\nc> d"),
         {{1000, 2000, "a <b\nsome text\nc> d"}}},
        {"unknown tags stripped",
         OneCue("<span class=\"x\">a</span><br/>b<ruby>c</ruby>"),
         {{1000, 2000, "abc"}}},
        {"angle brackets that are text",
         OneCue("a < b > c, <3, <"),
         {{1000, 2000, "a < b > c, <3, <"}}},
        {"alignment override", OneCue("{\\an8}Top"), {{1000, 2000, "Top", 8}}},
        {"alignment among other overrides",
         OneCue("{\\i1\\an7\\pos(10,20)}x"),
         {{1000, 2000, "x", 7}}},
        {"other override blocks stripped", OneCue("{\\pos(10,20)}a{\\b1}b"), {{1000, 2000, "ab"}}},
        {"braces that are text",
         OneCue("{laughs} ok {\\unclosed"),
         {{1000, 2000, "{laughs} ok {\\unclosed"}}},
        {"named references",
         OneCue("&amp; &lt;i&gt; &quot;q&quot; a&nbsp;b"),
         {{1000, 2000,
           "& <i> \"q\" a\xC2\xA0"
           "b"}}},
        {"numeric references", OneCue("&#65;&#x416;&#X1F600;"), {{1000, 2000, "AЖ😀"}}},
        {"Latin-1 and typographic names",
         OneCue("&copy; caf&eacute; &laquo;&hellip;&raquo; &euro;5 &Uuml;ber"),
         {{1000, 2000, "© café «…» €5 Über"}}},
        {"old names without a semicolon",
         OneCue("R&amp D, &copy 2020, &lt;&gt &quot;"),
         {{1000, 2000, "R& D, © 2020, <> \""}}},
        {"names that run into a word stay text",
         OneCue("&ampx &copyright &nbspa &hellip"),
         {{1000, 2000, "&ampx &copyright &nbspa &hellip"}}},
        {"ampersands that are text",
         OneCue("AT&T &unknown; & &#;"),
         {{1000, 2000, "AT&T &unknown; & &#;"}}},
        // After markup that turned out to be text, what follows is still read.
        {"a tag after brackets that are text",
         OneCue("x < y <3 <i>z</i> <b"),
         {{1000, 2000, "x < y <3 [i]z <b"}}},
        {"a tag after one that spans too many lines",
         OneCue("<b\n\nc> <i>d</i>"),
         {{1000, 2000, "<b\n\nc> [i]d"}}},
        {"a tag inside a span that holds another",
         OneCue("<font <i>x</i>"),
         {{1000, 2000, "<font [i]x"}}},
        {"an override after braces that are text",
         OneCue("{ {\\b1 <i>u</i> {\\an9}t"),
         {{1000, 2000, "{ {\\b1 [i]u t", 9}}},
        {"a reference after a name too long to be one",
         OneCue("&averyveryverylongname; &amp;&#65;"),
         {{1000, 2000, "&averyveryverylongname; &A"}}},
    };
    for (const SrtRow& row : rows) {
        SCOPED_TRACE(row.name);
        Document doc;
        ParseSubRip(row.input, doc);
        ExpectCues(doc, row.cues);
    }
}

// A run never holds a line end: the rasteriser would draw it as a glyph.
TEST(SrtParser, ReferencesThatSpellALineEndBreakTheLine) {
    Document doc;
    // Three cases in one text: &#10; alone breaks the line, &#13;&#10; breaks it once and not
    // twice, and a lone &#xD; vanishes without a break, so c and d end up side by side.
    ParseSubRip(OneCue("a&#10;b&#13;&#10;c&#xD;d"), doc);
    ASSERT_EQ(doc.cues.size(), 1u);
    const auto lines = test_support::LinesOf(doc, doc.cues[0]);
    ASSERT_EQ(lines.size(), 3u);
    // The runs are searched on their own because Describe writes a line break as \n as well: a
    // line feed kept inside a run could give the same string as a real break.
    for (const auto& line : lines) {
        for (const auto& run : line) {
            EXPECT_EQ(run.text.find_first_of(u"\r\n"), std::u16string::npos);
        }
    }
    EXPECT_EQ(Describe(doc, doc.cues[0]), "a\nb\ncd");
}

// The LF text with its line ends replaced, line by line, from ends in turn.
std::string WithLineEnds(std::string_view lf, const std::vector<std::string_view>& ends) {
    // Characters other than \n are copied unchanged. The list of ends must hold at least one
    // entry, since the index below is taken modulo its size.
    std::string out;
    std::size_t line = 0;
    for (const char c : lf) {
        if (c == '\n') {
            // The count goes up after its use, so the first line end takes ends[0]. With {"\r\n",
            // "\n"} line ends 0, 2 and 4 become CR LF, and 1, 3 and 5 stay LF.
            out += ends[line++ % ends.size()];
        } else {
            out += c;
        }
    }
    return out;
}

// A cue whose lines all end alike is read where it lies in the file; one with
// mixed ends or a mark inside is joined first. Every way gives what LF gives.
TEST(SrtParser, LineEndsOfEveryKindReadAsLf) {
    // Enough cues that line ends fall at every place of a block of the line search.
    std::string many;
    // Cue i runs from second i % 10 to second 10, so it never ends before it starts. The text has
    // i % 7 letters and the blank line i % 5 spaces, a pair of lengths that repeats after 35 cues.
    // Cue 7 has no text, and the blank line of cue 5 has no spaces.
    for (int i = 1; i <= 40; ++i) {
        many += std::to_string(i) + "\n00:00:0" + std::to_string(i % 10) +
                ",000 --> 00:00:10,000\n" + std::string(static_cast<std::size_t>(i % 7), 'x') +
                "\n" + std::string(static_cast<std::size_t>(i % 5), ' ') + "\n";
    }
    // The LF form is parsed to get the expected result, so no cue is spelled out here; what LF
    // itself must give is the matter of the tables above.
    const struct {
        const char* name;
        std::string lf;
    } rows[] = {
        {"many cues", many},
        {"two cues",
         "1\n00:00:01,000 --> 00:00:02,000\nHello\nthere\n\n2\n"
         "00:00:03,000 --> 00:00:04,000\nBye\n"},
        {"blank lines around and inside the text",
         "1\n00:00:01,000 --> 00:00:02,000\n\n  \nHello\n\n\t\nthere\n \n\n\n2\n"
         "00:00:03,000 --> 00:00:04,000\n\nBye"},
        {"cue numbers without blank lines, stray numbers after them",
         "00:00:01,000 --> 00:00:02,000\nA\n2\n00:00:03,000 --> 00:00:04,000\nB\n\n-3\n"
         "00:00:05,000 --> 00:00:06,000\n12\n00:00:07,000 --> 00:00:08,000\nC\n2.5\n"
         "00:00:09,000 --> 00:00:10,000\nD"},
        {"tags, blocks and references across line ends",
         "1\n00:00:01,000 --> 00:00:02,000\n<i>one\ntwo</i> <font\ncolor=\"red\">r</font>"
         "\n{\\an8\n}x &amp\ny &#65\n; <b\n\nc>\n"},
        {"a face and a colour with a line end inside",
         "1\n00:00:01,000 --> 00:00:02,000\n<font face=\"Times\nNew\">f</font> "
         "<font color=\"#ff\n0000\">c</font>\nend\n"},
        {"marks at the start of lines",
         "1\n00:00:01,000 --> 00:00:02,000\n\xEF\xBB\xBFHello\nthere\n\n\xEF\xBB\xBF"
         "2\n\xEF\xBB\xBF"
         "00:00:03,000 --> 00:00:04,000\nBye\n\xEF\xBB\xBF\n"},
        {"a cue that ends before it starts, text before the first cue",
         "stray\n\n1\n00:00:05,000 --> 00:00:04,000\nbad\n\n2\n00:00:06,000 --> 00:00:07,000\nok"},
    };
    // A lone CR followed in turn by a lone LF would not do as a kind: at a blank line the two
    // would meet and read as one CR LF, and the blank line would be lost. The pairs used here keep
    // the count, as in "\r" and "\r\n", which are two line ends.
    const struct {
        const char* name;
        std::vector<std::string_view> ends;
    } kinds[] = {
        {"CR LF", {"\r\n"}},
        {"lone CR", {"\r"}},
        {"CR LF and LF in turn", {"\r\n", "\n"}},
        {"LF and CR LF in turn", {"\n", "\r\n"}},
        {"CR and CR LF in turn", {"\r", "\r\n"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Document expected;
        ParseSubRip(row.lf, expected);
        // Two empty lists would agree, so without this a parser that finds no cue in either form
        // would pass.
        ASSERT_FALSE(expected.cues.empty());
        for (const auto& kind : kinds) {
            SCOPED_TRACE(kind.name);
            Document doc;
            ParseSubRip(WithLineEnds(row.lf, kind.ends), doc);
            ASSERT_EQ(doc.cues.size(), expected.cues.size());
            for (std::size_t i = 0; i < doc.cues.size(); ++i) {
                EXPECT_EQ(doc.cues[i].startMs, expected.cues[i].startMs);
                EXPECT_EQ(doc.cues[i].endMs, expected.cues[i].endMs);
                EXPECT_EQ(doc.cues[i].alignment, expected.cues[i].alignment);
                // A cue is described through the document it came from, so the comparison is of
                // text and looks, not of positions in either document's tables.
                EXPECT_EQ(Describe(doc, doc.cues[i]), Describe(expected, expected.cues[i]));
            }
            // Joining the lines of a cue first must not leave extra entries in the style table,
            // which the strings above would not show.
            EXPECT_EQ(doc.styles.size(), expected.styles.size());
            ASSERT_EQ(doc.issues.size(), expected.issues.size());
            for (std::size_t i = 0; i < doc.issues.size(); ++i) {
                EXPECT_EQ(doc.issues[i].line, expected.issues[i].line);
                EXPECT_EQ(doc.issues[i].message, expected.issues[i].message);
            }
        }
    }
}

TEST(SrtParser, UsesTheReferenceSpaceAndDefaultStyle) {
    Document doc;
    ParseSubRip(OneCue("x"), doc);
    ASSERT_EQ(doc.cues.size(), 1u);
    EXPECT_EQ(doc.playResX, kReferenceWidth);
    EXPECT_EQ(doc.playResY, kReferenceHeight);
    const test_support::RunView run = test_support::RunAt(doc, doc.cues[0], 0, 0);
    // A cell of 65 rows: the em of the usual faces is then 54, 5% of the height.
    EXPECT_EQ(run.fontSize, 65);
    EXPECT_EQ(run.primary, (Colour{255, 255, 255, 255}));
    // A bound on the sum, not an exact colour: the three channels must average below 64, so a dark
    // outline passes whatever its shade.
    EXPECT_LT(run.outline.r + run.outline.g + run.outline.b, 3 * 64);
    // Alignments are numbered as on a keypad, so 2 is bottom centre.
    EXPECT_EQ(doc.cues[0].alignment, 2);
    EXPECT_FALSE(doc.cues[0].position.has_value());
}

TEST(SrtParser, ReportsWhatItStepsOver) {
    const IssueRow rows[] = {
        {"end before start",
         "1\n00:00:01,000 --> 00:00:02,000\nok\n\n2\n00:00:05,000 --> 00:00:04,000\nbad\n", 1, 6,
         "ends before it starts"},
        {"text before the first cue",
         "Created by someone\n\n1\n00:00:01,000 --> 00:00:02,000\nok\n", 1, 1, "outside a cue"},
    };
    for (const IssueRow& row : rows) {
        SCOPED_TRACE(row.name);
        Document doc;
        ParseSubRip(row.input, doc);
        ExpectOneIssue(doc, row);
    }
}

}  // namespace
}  // namespace subtitles
