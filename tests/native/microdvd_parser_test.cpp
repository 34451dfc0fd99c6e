/*
 * Runs the MicroDVD parser on small inputs and compares the resulting document with tables of
 * expected cues, styled text and issues. The tests cover the choice of frame rate, the control
 * codes inside a cue, and what is reported for lines that cannot be used. Each case parses into a
 * fresh Document, so no cue or issue carries over from the one before.
 */
#include "subtitles/microdvd_parser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cue_text.h"
#include "subtitles/cue_builder.h"

namespace subtitles {
namespace {

using test_support::Describe;
using test_support::ExpectCues;
using test_support::ExpectedCue;
using test_support::ExpectOneIssue;
using test_support::IssueRow;

struct MicroDvdRow {
    const char* name;
    std::string input;
    // Frames per second given by the caller; 0 means that none is known, and the parser then falls
    // back to 25.
    double callerRate;
    std::vector<ExpectedCue> cues;
};

// Times are frame * 1000 / rate in milliseconds, rounded: frame 24 at 23.976 gives 1001. A rate
// line counts only ahead of the first cue; after one it becomes a cue itself, so {1}{1} at 25 fps
// starts and ends at 40. An open end runs to the next cue's start, or for 3000 ms when no cue
// follows.
TEST(MicroDvdParser, ConvertsFramesWithTheRightRate) {
    const MicroDvdRow rows[] = {
        {"25 fps when nobody says",
         "{25}{50}Hello\n{75}{100}Bye\n",
         0,
         {{1000, 2000, "Hello"}, {3000, 4000, "Bye"}}},
        {"the caller's rate", "{30}{60}Hello\n", 30, {{1000, 2000, "Hello"}}},
        {"the file's rate line", "{1}{1}23.976\n{24}{48}Hello\n", 0, {{1001, 2002, "Hello"}}},
        {"the file's rate beats the caller's",
         "{1}{1}50\n{50}{100}Hello\n",
         25,
         {{1000, 2000, "Hello"}}},
        {"rate line from frame 0", "{0}{0}25.000\n{25}{50}x\n", 30, {{1000, 2000, "x"}}},
        {"a rate line after a title and comments",
         "Movie title\n\n// by someone\n{1}{1}23.976\n{24}{48}Hello\n",
         0,
         {{1001, 2002, "Hello"}}},
        {"a rate line later is a cue",
         "{25}{50}first\n{1}{1}30\n",
         0,
         {{1000, 2000, "first"}, {40, 40, "30"}}},
        {"implausible caller rate", "{25}{50}x\n", 1e-12, {{1000, 2000, "x"}}},
        {"CRLF, blank lines, spaces in braces",
         "\r\n{ 25 }{50 }x\r\n\r\n{75}{100}y\r\n",
         0,
         {{1000, 2000, "x"}, {3000, 4000, "y"}}},
        {"open end lasts until the next cue",
         "{25}{}a\n{75}{}b\n",
         0,
         {{1000, 3000, "a"}, {3000, 6000, "b"}}},
        {"zero length kept", "{25}{25}x\n", 0, {{1000, 1000, "x"}}},
        {"out of order stays in file order",
         "{75}{100}b\n{25}{50}a\n",
         0,
         {{3000, 4000, "b"}, {1000, 2000, "a"}}},
    };
    for (const MicroDvdRow& row : rows) {
        SCOPED_TRACE(row.name);
        Document doc;
        ParseMicroDvd(row.input, row.callerRate, doc);
        EXPECT_EQ(doc.format, SubtitleFormat::MicroDvd);
        ExpectCues(doc, row.cues);
    }
}

struct TextRow {
    const char* name;
    std::string text;
    std::string expected;
};

// A lower-case code holds for its own line and an upper-case one for the whole cue, so {Y:b} marks
// both lines bold. Colours are written blue first: $0000FF is red and is described as #FF0000FF,
// red first with alpha last. Braces that do not form a control code remain in the text.
TEST(MicroDvdParser, AppliesControlCodes) {
    const TextRow rows[] = {
        {"line breaks", "one|two|three", "one\ntwo\nthree"},
        {"italic for one line", "{y:i}it|plain", "[i]it\nplain"},
        {"bold for the whole cue", "{Y:b}a|b", "[b]a\n[b]b"},
        {"several styles", "{y:b,i,u,s}x", "[bius]x"},
        {"colour is $BBGGRR", "{c:$0000FF}red|{C:$FF0000}blue", "[#FF0000FF]red\n[#0000FFFF]blue"},
        {"font", "{f:Times New Roman}t", "[font=Times New Roman]t"},
        {"other codes stripped", "{s:20}{P:1}{o:10,20}{H:x}text", "text"},
        {"braces that are text", "{laughs} {a} {", "{laughs} {a} {"},
        {"unicode text", "Привет|мир", "Привет\nмир"},
    };
    for (const TextRow& row : rows) {
        SCOPED_TRACE(row.name);
        Document doc;
        ParseMicroDvd("{25}{50}" + row.text + "\n", 0, doc);
        // Must stop the test on failure, because the next line reads the first cue.
        ASSERT_EQ(doc.cues.size(), 1u);
        EXPECT_EQ(Describe(doc, doc.cues[0]), row.expected);
    }
}

TEST(MicroDvdParser, ReportsWhatItStepsOver) {
    // The numbers are the cues that survive and the line of the issue, counted from 1. A bad line
    // costs only itself: the cue after the garbage is still read.
    const IssueRow rows[] = {
        {"end before start", "{25}{50}ok\n{100}{50}bad\n", 1, 2, "ends before it starts"},
        {"not a MicroDVD line", "{25}{50}ok\ngarbage here\n{75}{100}ok\n", 2, 2,
         "not a MicroDVD line"},
        {"missing end brace", "{25}{50ok\n", 0, 1, "not a MicroDVD line"},
    };
    for (const IssueRow& row : rows) {
        SCOPED_TRACE(row.name);
        Document doc;
        ParseMicroDvd(row.input, 0, doc);
        ExpectOneIssue(doc, row);
    }
}

TEST(MicroDvdParser, KeepsTheIssueListBounded) {
    std::string garbage;
    // Has to be more lines than kMaxIssues, or the list would not reach its limit.
    for (int i = 0; i < 5000; ++i) garbage += "not a cue\n";
    Document doc;
    ParseMicroDvd(garbage + "{25}{50}x\n", 0, doc);
    // A full issue list does not end parsing: the cue after all the garbage is still found.
    EXPECT_EQ(doc.cues.size(), 1u);
    // The extra entry is the closing note that further problems are not listed.
    ASSERT_EQ(doc.issues.size(), kMaxIssues + 1);
    EXPECT_EQ(doc.issues.back().message, "more problems from here on are not listed");
    // Each garbage line is one problem, so problem n is on line n, and the note carries the line
    // of the first problem left out.
    EXPECT_EQ(doc.issues.back().line, static_cast<int>(kMaxIssues) + 1);
}

}  // namespace
}  // namespace subtitles
