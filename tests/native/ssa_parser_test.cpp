/*
 * Runs whole SSA and ASS scripts through ParseSubStationAlpha and checks the Document it fills:
 * script settings, styles, events, override tags, embedded fonts and the list of issues. Many
 * tests append lines to kAssHeader, whose styles Default and Sign supply the values an event falls
 * back on and whose length fixes the line numbers that issues name. The parser sorts cues by start
 * time, so an expected index follows time and not the place in the script. RunTexts and RunAt then
 * lead from a cue to its lines and runs, and from a run to the document's shared arrays of
 * animations and drawings.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cue_text.h"
#include "subtitles/ssa_parser.h"
#include "subtitles/unicode.h"

namespace subtitles {
namespace {

constexpr std::string_view kAssHeader =
    "[Script Info]\n"
    "ScriptType: v4.00+\n"
    "PlayResX: 1280\n"
    "PlayResY: 720\n"
    "\n"
    "[V4+ Styles]\n"
    "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, "
    "Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, "
    "Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n"
    "Style: "
    "Default,Arial,48,&H00FFFFFF,&H000000FF,&H00101010,&H80000000,0,0,0,0,100,100,0,0,1,2.5,1.5,2,"
    "30,40,50,1\n"
    "Style: Sign,Times New "
    "Roman,36,&H0000FFFF,&H000000FF,&H40FF0000,&H00000000,-1,-1,0,0,100,100,0,0,3,1,0,8,5,6,7,-1\n"
    "\n"
    "[Events]\n"
    "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";

// A v4+ script with the header above and these Dialogue texts, each 1 s long.
Document ParseAss(const std::vector<std::string>& texts) {
    // Event n runs from second n to second n + 1. The seconds are put after a fixed 0, so at most
    // nine texts may be passed: a tenth would end at "0:00:010.00".
    std::string script(kAssHeader);
    int second = 0;
    for (const std::string& text : texts) {
        script += "Dialogue: 0,0:00:0" + std::to_string(second) + ".00,0:00:0" +
                  std::to_string(second + 1) + ".00,Default,,0,0,0,," + text + "\n";
        ++second;
    }
    Document doc;
    ParseSubStationAlpha(script, doc);
    return doc;
}

std::string Utf8(const std::u16string& s) { return Utf16ToUtf8(s); }

using test_support::RunAt;
using test_support::RunTexts;
using test_support::RunView;

TEST(SsaParserTest, ScriptInfo) {
    struct Row {
        const char* name;
        std::string info;
        std::string stylesHeader;
        SubtitleFormat format;
        int playResX;
        int playResY;
        int wrapStyle;
        // From here on the members default to what a script must give when it does not mention
        // them, so a row may stop before them.
        std::string bom = "";
        bool scaledBorderAndShadow = false;
        ColourMatrix matrix = ColourMatrix::Unspecified;
        double timer = 100;
    };
    // A missing size follows from the other at 4:3: 640 across gives 640 * 3 / 4 = 480, and 720
    // down gives 960. 1280 by 1024 is an exception in both directions, where the ratio would give
    // 960 and 1365. A size that is not a number counts as missing, so "wide" with 600 gives 800.
    // Either sign makes the format ASS, the [V4+ Styles] section or the ScriptType v4.00+.
    const Row rows[] = {
        {"a byte-order mark before the first section", "PlayResX: 640\nPlayResY: 360\n",
         "[V4+ Styles]", SubtitleFormat::AdvancedSubStationAlpha, 640, 360, 0, "\xEF\xBB\xBF"},
        {"both sizes", "PlayResX: 1920\nPlayResY: 1080\n", "[V4+ Styles]",
         SubtitleFormat::AdvancedSubStationAlpha, 1920, 1080, 0},
        {"neither: SSA's default", "Title: x\n", "[V4+ Styles]",
         SubtitleFormat::AdvancedSubStationAlpha, 384, 288, 0},
        {"only X: Y at 4:3", "PlayResX: 640\n", "[V4 Styles]", SubtitleFormat::SubStationAlpha, 640,
         480, 0},
        {"only Y: X at 4:3", "PlayResY: 720\n", "[V4 Styles]", SubtitleFormat::SubStationAlpha, 960,
         720, 0},
        {"only X 1280: Y 1024", "PlayResX: 1280\n", "[V4+ Styles]",
         SubtitleFormat::AdvancedSubStationAlpha, 1280, 1024, 0},
        {"only Y 1024: X 1280", "PlayResY: 1024\n", "[V4+ Styles]",
         SubtitleFormat::AdvancedSubStationAlpha, 1280, 1024, 0},
        {"bad size is ignored", "PlayResX: wide\nPlayResY: 600\n", "[V4+ Styles]",
         SubtitleFormat::AdvancedSubStationAlpha, 800, 600, 0},
        {"wrap style", "WrapStyle: 2\n", "[V4 Styles]", SubtitleFormat::SubStationAlpha, 384, 288,
         2},
        {"ScriptType v4.00+ alone makes it ASS", "ScriptType: v4.00+\n", "[V4 Styles]",
         SubtitleFormat::AdvancedSubStationAlpha, 384, 288, 0},
        {"keys in any case, spaces around", "  playresx :  300 \nPLAYRESY:200\n", "[V4 Styles]",
         SubtitleFormat::SubStationAlpha, 300, 200, 0},
        {"scaled borders, a matrix, a timer",
         "ScaledBorderAndShadow: yes\nYCbCr Matrix: PC.709\nTimer: 100.0000\n", "[V4+ Styles]",
         SubtitleFormat::AdvancedSubStationAlpha, 384, 288, 0, "", true, ColourMatrix::Bt709Pc},
        {"unscaled borders said outright, no matrix, a slow timer",
         "ScaledBorderAndShadow: no\nYCbCr Matrix: None\nTimer: 50\n", "[V4+ Styles]",
         SubtitleFormat::AdvancedSubStationAlpha, 384, 288, 0, "", false, ColourMatrix::None, 50},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Document doc;
        // The mark has to be the first bytes of the script, so it goes in before the section line
        // and cannot be part of info. There is no Events section, and the settings must be read
        // all the same.
        ParseSubStationAlpha(
            row.bom + "[Script Info]\n" + row.info + "\n" + row.stylesHeader + "\n", doc);
        EXPECT_EQ(doc.format, row.format);
        EXPECT_EQ(doc.playResX, row.playResX);
        EXPECT_EQ(doc.playResY, row.playResY);
        EXPECT_EQ(doc.wrapStyle, row.wrapStyle);
        EXPECT_EQ(doc.scaledBorderAndShadow, row.scaledBorderAndShadow);
        EXPECT_EQ(doc.colourMatrix, row.matrix);
        EXPECT_EQ(doc.timerPercent, row.timer);
    }
}

TEST(SsaParserTest, EventsTakingTurnsAmongStylesGetEachTheirOwn) {
    // The header's last line is line 12; an unknown name is told each time an
    // event turns to it.
    const char* const styles[] = {"Default", "Sign", "Default", "Nope", "Sign", "Nope", "sign"};
    std::string script(kAssHeader);
    for (const char* style : styles) {
        script += std::string("Dialogue: 0,0:00:01.00,0:00:02.00,") + style + ",,0,0,0,,a\n";
    }
    Document doc;
    ParseSubStationAlpha(script, doc);
    ASSERT_EQ(doc.cues.size(), std::size(styles));
    // These are the margins of the two styles in the header. The events give 0 for all three,
    // which leaves the style's values in force and lets the margins tell which style was found.
    const Margins defaultMargins{30, 40, 50};
    const Margins signMargins{5, 6, 7};
    const Margins expected[] = {defaultMargins, signMargins,    defaultMargins, defaultMargins,
                                signMargins,    defaultMargins, signMargins};
    for (std::size_t i = 0; i < std::size(styles); ++i) {
        SCOPED_TRACE(styles[i]);
        EXPECT_EQ(doc.cues[i].margins, expected[i]);
    }
    ASSERT_EQ(doc.issues.size(), 2u);
    EXPECT_EQ(doc.issues[0].line, 16);
    EXPECT_EQ(doc.issues[1].line, 18);
    EXPECT_EQ(doc.issues[1].message, "unknown style 'Nope'; using Default");
}

TEST(SsaParserTest, StyleNamesThatDifferInOneByteAreToldApart) {
    // Names of every length the names are compared at, each beside names that
    // differ from it in one byte or in length only; the events name them in
    // turn, then back again.
    const std::string names[] = {"A",
                                 "B",
                                 "Sig",
                                 "Sign",
                                 "Sigm",
                                 "Default",
                                 "Defaulx",
                                 "Dxfault",
                                 "Signs 12",
                                 "Signs 13",
                                 "Xigns 12",
                                 "Karaoke top line",
                                 "Karaoke_top line",
                                 "Karaoke top linf",
                                 "Karaoke top lines",
                                 "Karaoke top linez",
                                 "Karaoke xop lines"};
    const int count = static_cast<int>(std::size(names));
    std::string script = "[V4+ Styles]\nFormat: Name, Fontsize\n";
    // Style i has the font size 10 + i, which no other style has, so the size of a cue's first run
    // tells which name was matched.
    for (int i = 0; i < count; ++i) {
        script += "Style: " + names[i] + "," + std::to_string(10 + i) + "\n";
    }
    script += "[Events]\nFormat: Start, End, Style, Text\n";
    std::vector<int> expected;
    // Goes up through the names and back down. With 17 names, k = 16 and k = 17 both give i = 16,
    // and k = 33 gives 33 - 33 = 0. An inner name is thus looked up once after the name before it
    // and once after the name that follows it.
    for (int k = 0; k < 2 * count; ++k) {
        const int i = k < count ? k : 2 * count - 1 - k;
        script += "Dialogue: 0:00:01.00,0:00:02.00," + names[i] + ",a\n";
        expected.push_back(10 + i);
    }
    Document doc;
    ParseSubStationAlpha(script, doc);
    // The events all start at the same time, and equal starts keep the file's order, so the sizes
    // can be compared with expected one by one.
    std::vector<int> sizes;
    for (const Cue& cue : doc.cues)
        sizes.push_back(static_cast<int>(RunAt(doc, cue, 0, 0).fontSize));
    EXPECT_EQ(sizes, expected);
    EXPECT_TRUE(doc.issues.empty());
}

TEST(SsaParserTest, V4PlusStylesReachTheCues) {
    std::string script(kAssHeader);
    script += "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,plain\n";
    script += "Dialogue: 3,0:00:01.00,0:00:02.00,Sign,,0,0,0,,sign\n";
    Document doc;
    ParseSubStationAlpha(script, doc);
    ASSERT_EQ(doc.cues.size(), 2u);
    EXPECT_TRUE(doc.issues.empty());

    // Both events start at second 1, so the cues stand in the order of the file.
    const Cue& plain = doc.cues[0];
    const RunView p = RunAt(doc, plain, 0, 0);
    EXPECT_EQ(Utf8(p.fontName), "Arial");
    EXPECT_EQ(p.fontSize, 48);
    EXPECT_EQ(p.primary, (Colour{255, 255, 255, 255}));
    EXPECT_EQ(p.outline, (Colour{0x10, 0x10, 0x10, 255}));
    EXPECT_EQ(p.back, (Colour{0, 0, 0, 127}));  // &H80: half transparent
    EXPECT_FALSE(p.bold());
    EXPECT_EQ(plain.alignment, 2);
    // The event gives 0 for its three margins, which stands for the style's own.
    EXPECT_EQ(plain.margins, (Margins{30, 40, 50}));
    // A style has one Outline width and one Shadow width, and each of them fills both the x and
    // the y value.
    EXPECT_EQ(p.borderX, 2.5);
    EXPECT_EQ(p.borderY, 2.5);
    EXPECT_EQ(p.shadowX, 1.5);
    EXPECT_EQ(p.shadowY, 1.5);
    // The header's BorderStyle is 1 for Default and 3 for Sign; 1 gives an outline with a shadow,
    // and 3 gives the box checked further down.
    EXPECT_EQ(plain.borderStyle, BorderStyle::OutlineAndShadow);
    EXPECT_EQ(plain.layer, 0);

    const Cue& sign = doc.cues[1];
    const RunView s = RunAt(doc, sign, 0, 0);
    EXPECT_EQ(Utf8(s.fontName), "Times New Roman");
    EXPECT_EQ(s.primary, (Colour{255, 255, 0, 255}));  // &HBBGGRR = 00FFFF: yellow
    EXPECT_EQ(s.outline, (Colour{0, 0, 255, 191}));    // blue, &H40 transparent
    // The header writes -1 in Bold and Italic to switch them on.
    EXPECT_TRUE(s.bold());
    EXPECT_TRUE(s.italic);
    // Alignment in a v4+ style is already numbered as on a keypad, so 8, top centre, goes through
    // unchanged, unlike the v4 numbers in the next test.
    EXPECT_EQ(sign.alignment, 8);
    EXPECT_EQ(sign.margins, (Margins{5, 6, 7}));
    EXPECT_EQ(sign.borderStyle, BorderStyle::OpaqueBox);
    EXPECT_EQ(sign.layer, 3);
    EXPECT_EQ(p.encoding, 1);
    EXPECT_EQ(s.encoding, -1);  // no character set: lay the text out as a whole
}

TEST(SsaParserTest, V4StylesWithDecimalColoursAndLegacyAlignment) {
    struct Row {
        const char* name;
        int legacyAlignment;
        int numpad;
    };
    // The old numbers are 1 to 3 for left, centre and right at the bottom, with 4 added for the
    // top and 8 for the middle. So 6 = 4 + 2 is top centre, which is 8 on a keypad, and 10 = 8 + 2
    // is the very middle, 5.
    const Row rows[] = {
        {"bottom left", 1, 1}, {"bottom centre", 2, 2},  {"bottom right", 3, 3},
        {"top left", 5, 7},    {"top centre", 6, 8},     {"top right", 7, 9},
        {"middle left", 9, 4}, {"middle centre", 10, 5}, {"middle right", 11, 6},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // No Format line in either section: v4's standard field order.
        const std::string script =
            "[Script Info]\nScriptType: v4.00\n\n[V4 Styles]\n"
            "Style: *Default,Tahoma,24,65535,255,16711680,0,-1,0,1,2,3," +
            std::to_string(row.legacyAlignment) +
            ",11,12,13,0,204\n\n[Events]\n"
            "Dialogue: Marked=0,0:00:01.00,0:00:02.50,*Default,NTP,0000,0000,0000,!Effect,text\n";
        Document doc;
        ParseSubStationAlpha(script, doc);
        EXPECT_EQ(doc.format, SubtitleFormat::SubStationAlpha);
        ASSERT_EQ(doc.cues.size(), 1u);
        const Cue& cue = doc.cues[0];
        EXPECT_EQ(cue.alignment, row.numpad);
        EXPECT_EQ(cue.startMs, 1000);
        EXPECT_EQ(cue.endMs, 2500);
        // The event's 0000 is read as the number zero, so the style's margins hold.
        EXPECT_EQ(cue.margins, (Margins{11, 12, 13}));
        const RunView run = RunAt(doc, cue, 0, 0);
        EXPECT_EQ(Utf8(run.fontName), "Tahoma");
        EXPECT_EQ(run.primary, (Colour{255, 255, 0, 255}));  // 65535 = 0x00FFFF
        EXPECT_EQ(run.outline, (Colour{0, 0, 255, 255}));    // TertiaryColour 0xFF0000 = blue
        EXPECT_TRUE(run.bold());
        EXPECT_EQ(cue.borderStyle, BorderStyle::OutlineAndShadow);
        EXPECT_EQ(run.borderX, 2);
        EXPECT_EQ(run.shadowX, 3);
        EXPECT_EQ(run.encoding, 204);
        EXPECT_TRUE(doc.issues.empty());
    }
}

TEST(SsaParserTest, FormatLinesDecideTheFieldOrder) {
    // A Format line rules the lines after it until the next one in its section, so the two events
    // are read in different orders. The style is likewise read by the names in its Format line and
    // not by a standard order.
    const std::string script =
        "[V4+ Styles]\n"
        "Format: Fontsize, Name, Alignment, Fontname\n"
        "Style: 33,Top,8,Verdana\n"
        "[Events]\n"
        "Format: Text, Start, Style, End\n"  // Text not last: it still gets no commas then
        "Dialogue: hello,0:00:05.00,Top,0:00:06.00\n"
        "Format: End, Style, Start, Text\n"
        "Dialogue: 0:00:02.00,Top,0:00:01.00,a, b,, c\n";
    Document doc;
    ParseSubStationAlpha(script, doc);
    ASSERT_EQ(doc.cues.size(), 2u);
    EXPECT_TRUE(doc.issues.empty());
    // The event written second starts earlier and therefore comes first.
    EXPECT_EQ(doc.cues[0].startMs, 1000);
    EXPECT_EQ(doc.cues[0].endMs, 2000);
    // Text is the last field under the second Format line, so the commas after its start are part
    // of it.
    EXPECT_EQ(RunTexts(doc, doc.cues[0]), std::vector<std::string>{"a, b,, c"});
    EXPECT_EQ(doc.cues[1].startMs, 5000);
    EXPECT_EQ(RunTexts(doc, doc.cues[1]), std::vector<std::string>{"hello"});
    for (const Cue& cue : doc.cues) {
        EXPECT_EQ(cue.alignment, 8);
        EXPECT_EQ(RunAt(doc, cue, 0, 0).fontSize, 33);
        EXPECT_EQ(Utf8(RunAt(doc, cue, 0, 0).fontName), "Verdana");
    }
}

TEST(SsaParserTest, EventsAreSortedAndKeepTheirCommas) {
    std::string script(kAssHeader);
    // These lines cover what decides order and presence. Cues are sorted by start, and equal
    // starts keep the file's order even when the later one ends sooner. A Comment gives no cue,
    // and neither does a text made of override blocks alone; neither is an issue. An event that
    // ends at its start is kept.
    script += "Dialogue: 0,0:00:09.00,0:00:10.00,Default,,0,0,0,,last\n";
    script += "Comment: 0,0:00:00.00,0:00:01.00,Default,,0,0,0,,not shown\n";
    script += "Dialogue: 0,0:00:01.00,0:00:03.00,Default,,0,0,0,,first, with, commas\n";
    script += "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,same start, later in file\n";
    script += "Dialogue: 0,0:00:04.00,0:00:04.00,Default,,0,0,0,,zero length\n";
    script += "Dialogue: 0,1:02:03.4,1:02:03.456,Default,,0,0,0,,odd fractions\n";
    script +=
        "Dialogue: 0,0:00:05.00,0:00:06.00,Default,,0,0,0,,{\\b1}{\\i1}\n";  // nothing to show
    Document doc;
    ParseSubStationAlpha(script, doc);
    std::vector<std::string> texts;
    // at(0) throws for a cue without lines, so such a cue fails the test here instead of being
    // read outside the vector.
    for (const Cue& cue : doc.cues) texts.push_back(RunTexts(doc, cue).at(0));
    EXPECT_EQ(texts, (std::vector<std::string>{"first, with, commas", "same start, later in file",
                                               "zero length", "last", "odd fractions"}));
    ASSERT_EQ(doc.cues.size(), 5u);
    // The digits after the dot are a decimal fraction, not a count of hundredths: 1:02:03.4 is
    // 3600 + 120 + 3 = 3723 seconds and 400 ms, and .456 keeps all three digits.
    EXPECT_EQ(doc.cues[4].startMs, 3723400);
    EXPECT_EQ(doc.cues[4].endMs, 3723456);
    EXPECT_TRUE(doc.issues.empty());
}

TEST(SsaParserTest, DialogueValuesLoseTheBlanksAroundThem) {
    // The one blank editors write after the colon is taken the quick way; any
    // other blanks at the value's ends must go as well.
    struct Row {
        const char* name;
        std::string_view line;
    };
    const Row rows[] = {
        {"one blank", "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,some text"},
        {"no blank", "Dialogue:0,0:00:01.00,0:00:02.00,Default,,0,0,0,,some text"},
        {"two blanks", "Dialogue:  0,0:00:01.00,0:00:02.00,Default,,0,0,0,,some text"},
        {"blank and tab", "Dialogue: \t0,0:00:01.00,0:00:02.00,Default,,0,0,0,,some text"},
        {"blank at the end", "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,some text "},
        {"tab at the end", "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,some text\t"},
        {"blanks at both ends", "Dialogue:\t0,0:00:01.00,0:00:02.00,Default,,0,0,0,,some text  "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Document doc;
        // The line ends in CR LF, so a blank after the text stands before the CR. The line end has
        // to be taken off before the blanks can be.
        ParseSubStationAlpha(std::string(kAssHeader) + std::string(row.line) + "\r\n", doc);
        ASSERT_EQ(doc.cues.size(), 1u);
        EXPECT_EQ(doc.cues[0].startMs, 1000);
        EXPECT_EQ(RunTexts(doc, doc.cues[0]), std::vector<std::string>{"some text"});
        EXPECT_TRUE(doc.issues.empty());
    }
}

TEST(SsaParserTest, EveryEventOfALongScriptKeepsItsOwnFields) {
    // Events are read in batches, each over an event of the batch before:
    // lines read the quick way, the general way and skipped take turns.
    const auto time = [](int s) {
        // The hour is fixed at 0, which is enough for the 900 seconds used here. The longest
        // result, such as 0:15:00.00, has 10 characters and fits the buffer with its final zero.
        char text[16];
        std::snprintf(text, sizeof text, "0:%02d:%02d.00", s / 60, s % 60);
        return std::string(text);
    };
    std::string script(kAssHeader);
    const int lines = 900;
    for (int i = 0; i < lines; ++i) {
        const std::string style = i % 2 == 0 ? "Default" : "Sign";
        // The margin runs from 1 to 9 and is never 0, since 0 would bring in the style's margin.
        // With px after it the quick reader refuses the line, while the general one still reads
        // the number: i = 4 gives "5px" and a left margin of 5.
        const std::string margin = std::to_string(1 + i % 9) + (i % 3 == 1 ? "px" : "");
        // Out of three lines the first suits the quick reader, the second needs the general one,
        // and the third has unreadable times and is skipped. That leaves 600 cues from 900 lines.
        script += i % 3 == 2
                      ? "Dialogue: 0,soon,later,Default,,0,0,0,,skipped\n"
                      : "Dialogue: " + std::to_string(i % 10) + "," + time(i) + "," + time(i + 1) +
                            "," + style + ",," + margin + ",0,0,,t" + std::to_string(i) + "\n";
    }
    Document doc;
    ParseSubStationAlpha(script, doc);
    ASSERT_EQ(doc.cues.size(), 600u);
    // Here i counts the lines of the script and at the cues that came out of them, so a skipped
    // line moves i alone. Start times rise with i, and sorting therefore leaves the order as it
    // was.
    for (int i = 0, at = 0; i < lines; ++i) {
        if (i % 3 == 2) continue;
        SCOPED_TRACE(i);
        const Cue& cue = doc.cues[static_cast<std::size_t>(at++)];
        EXPECT_EQ(cue.startMs, i * 1000);
        EXPECT_EQ(cue.endMs, (i + 1) * 1000);
        EXPECT_EQ(cue.layer, i % 10);
        EXPECT_EQ(cue.margins.left, 1 + i % 9);
        // Default has alignment 2 and Sign 8. The style changes every second line and the way of
        // reading goes in threes, so quick and general lines both occur with both styles.
        EXPECT_EQ(cue.alignment, i % 2 == 0 ? 2 : 8);
        EXPECT_EQ(RunTexts(doc, cue), std::vector<std::string>{"t" + std::to_string(i)});
    }
}

TEST(SsaParserTest, EventMarginsOverrideTheStylesUnlessZero) {
    std::string script(kAssHeader);
    script += "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,77,0,,a\n";
    script += "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,1,2,3,,b\n";
    Document doc;
    ParseSubStationAlpha(script, doc);
    ASSERT_EQ(doc.cues.size(), 2u);
    // Zero stands for the style's value, one margin at a time: 0, 77, 0 over 30, 40, 50 gives 30,
    // 77, 50. A zero in the event is therefore no way to ask for a margin of nothing.
    EXPECT_EQ(doc.cues[0].margins, (Margins{30, 77, 50}));
    EXPECT_EQ(doc.cues[1].margins, (Margins{1, 2, 3}));
}

TEST(SsaParserTest, TextEscapes) {
    struct Row {
        const char* name;
        std::string text;
        // With 2 there is no automatic wrapping, and \n then becomes a real break instead of a
        // space.
        int wrapStyle;
        std::vector<std::string> lines;
    };
    // One string is expected for each line of the cue, and a | inside a string would part two
    // runs. The comment row expects "ab" without it, so a block that changes nothing must not
    // split the text around it.
    const Row rows[] = {
        {"hard break", "one\\Ntwo", 0, {"one", "two"}},
        {"soft break is a space when wrapping", "one\\ntwo", 0, {"one two"}},
        {"soft break breaks without wrapping", "one\\ntwo", 2, {"one", "two"}},
        {"hard space", "a\\hb", 0, {"a\u00A0b"}},
        {"other backslashes are text", "C:\\dir\\x", 0, {"C:\\dir\\x"}},
        {"trailing backslash", "end\\", 0, {"end\\"}},
        {"unclosed brace is text", "a {b", 0, {"a {b"}},
        {"comment block vanishes", "a{this is a note}b", 0, {"ab"}},
        {"break then tags", "x\\N{\\i1}y", 0, {"x", "y"}},
        {"unicode", "Привет, мир", 0, {"Привет, мир"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // There is no style section and no Style field, so the events must give cues without any
        // style from the script.
        std::string script =
            "[Script Info]\nWrapStyle: " + std::to_string(row.wrapStyle) +
            "\n[Events]\nFormat: Start, End, Text\nDialogue: 0:00:00.00,0:00:01.00," + row.text +
            "\n";
        Document doc;
        ParseSubStationAlpha(script, doc);
        ASSERT_EQ(doc.cues.size(), 1u);
        EXPECT_EQ(RunTexts(doc, doc.cues[0]), row.lines);
    }
}

TEST(SsaParserTest, OverrideTags) {
    using Check = std::function<void(const Document&, const Cue&)>;
    struct Row {
        const char* name;
        // The text field alone; ParseAss puts the rest of the line around it, with style Default,
        // zero margins and a length of 1000 ms.
        std::string text;
        // One string for each line of the cue, with | between runs and [p1] or [p2] where a run is
        // a drawing.
        std::vector<std::string> lines;
        // Looks at what those strings do not show, such as colours, sizes, timing and position.
        Check check;
    };
    const Row rows[] = {
        {"bold and back",
         "a{\\b1}b{\\b0}c",
         {"a|b|c"},
         [](const Document& d, const Cue& c) {
             EXPECT_FALSE(RunAt(d, c, 0, 0).bold());
             EXPECT_TRUE(RunAt(d, c, 0, 1).bold());
             EXPECT_FALSE(RunAt(d, c, 0, 2).bold());
         }},
        {"bold weight",
         "{\\b700}a",
         {"a"},
         [](const Document& d, const Cue& c) { EXPECT_TRUE(RunAt(d, c, 0, 0).bold()); }},
        {"italic, underline, strike; empty resets to the style",
         "{\\i1\\u1\\s1}a{\\i}b",
         {"a|b"},
         [](const Document& d, const Cue& c) {
             const RunView a = RunAt(d, c, 0, 0);
             EXPECT_TRUE(a.italic && a.underline && a.strikeOut);
             // \i without a number goes back to the style's value, which is off, and leaves the
             // underline from the same earlier block in force.
             EXPECT_FALSE(RunAt(d, c, 0, 1).italic);
             EXPECT_TRUE(RunAt(d, c, 0, 1).underline);
         }},
        {"colours keep their alpha",
         "{\\c&H0000FF&\\3c&HFF0000&\\4c&H00FF00&}a",
         {"a"},
         [](const Document& d, const Cue& c) {
             const RunView a = RunAt(d, c, 0, 0);
             // \c takes its digits as BBGGRR, so 0000FF is red. It carries no alpha: the style's
             // stays, which for back is &H80 and so 255 - 128 = 127.
             EXPECT_EQ(a.primary, (Colour{255, 0, 0, 255}));
             EXPECT_EQ(a.outline, (Colour{0, 0, 255, 255}));
             EXPECT_EQ(a.back, (Colour{0, 255, 0, 127}));
         }},
        {"\\1c is \\c, short hex and no closing &",
         "{\\1c&HFF}a",
         {"a"},
         [](const Document& d, const Cue& c) {
             // The digits are read as one number whose lowest byte is red, so &HFF means 0000FF.
             EXPECT_EQ(RunAt(d, c, 0, 0).primary, (Colour{255, 0, 0, 255}));
         }},
        {"\\c alone restores the style's colour",
         "{\\c&H0000FF&}a{\\c}b",
         {"a|b"},
         [](const Document& d, const Cue& c) {
             EXPECT_EQ(RunAt(d, c, 0, 1).primary, (Colour{255, 255, 255, 255}));
         }},
        {"alpha everywhere, then per colour",
         "{\\alpha&H80&}a{\\1a&HFF&\\3a&H00&\\4a&H40&}b",
         {"a|b"},
         [](const Document& d, const Cue& c) {
             const RunView a = RunAt(d, c, 0, 0);
             // \alpha sets the alpha of the three colours checked here at once. 80 hex is 128
             // parts of transparency, kept as 255 - 128 = 127 of opacity.
             EXPECT_EQ(a.primary.a, 127);
             EXPECT_EQ(a.outline.a, 127);
             EXPECT_EQ(a.back.a, 127);
             const RunView b = RunAt(d, c, 0, 1);
             // FF is fully transparent and gives 0, 00 is opaque and gives 255, and 40 hex is 64,
             // which gives 255 - 64 = 191.
             EXPECT_EQ(b.primary.a, 0);
             EXPECT_EQ(b.outline.a, 255);
             EXPECT_EQ(b.back.a, 191);
         }},
        {"font size and name; \\fs0 is the style's",
         "{\\fs72\\fnComic Sans MS}a{\\fs0\\fn}b",
         {"a|b"},
         [](const Document& d, const Cue& c) {
             EXPECT_EQ(RunAt(d, c, 0, 0).fontSize, 72);
             EXPECT_EQ(Utf8(RunAt(d, c, 0, 0).fontName), "Comic Sans MS");
             // A size of 0 and a \fn without a name both mean the style's value, here 48 and Arial
             // from the header.
             EXPECT_EQ(RunAt(d, c, 0, 1).fontSize, 48);
             EXPECT_EQ(Utf8(RunAt(d, c, 0, 1).fontName), "Arial");
         }},
        {"look-alike tags do not change size or bold; each sets its own value",
         "{\\fscx150\\fsp3\\be1\\blur2\\bord4}a",
         {"a"},
         [](const Document& d, const Cue& c) {
             const RunView a = RunAt(d, c, 0, 0);
             // \fscx and \fsp begin like \fs, and \be, \blur and \bord like \b. If the shorter
             // name were matched first, \fscx150 could change the size and \bord4 the weight, so
             // the whole tag name has to decide.
             EXPECT_EQ(a.fontSize, 48);
             EXPECT_FALSE(a.bold());
             // The tag gives a percentage and the run keeps a factor: 150 becomes 1.5.
             EXPECT_EQ(a.scaleX, 1.5);
             EXPECT_EQ(a.spacing, 3);
             EXPECT_EQ(a.be, 1);
             EXPECT_EQ(a.blur, 2);
             EXPECT_EQ(a.borderX, 4);
             EXPECT_EQ(a.borderY, 4);
         }},
        {"\\an: the first one counts",
         "{\\an7}a{\\an3}",
         {"a"},
         [](const Document&, const Cue& c) { EXPECT_EQ(c.alignment, 7); }},
        {"\\a: legacy numbers",
         "{\\a10}a",
         {"a"},
         [](const Document&, const Cue& c) { EXPECT_EQ(c.alignment, 5); }},
        {"\\an out of range is ignored",
         "{\\an0\\an12}a",
         {"a"},
         [](const Document&, const Cue& c) { EXPECT_EQ(c.alignment, 2); }},
        {"\\alpha is not \\a",
         "{\\alpha&H00&}a",
         {"a"},
         [](const Document&, const Cue& c) { EXPECT_EQ(c.alignment, 2); }},
        {"\\pos with spaces and fractions",
         "{\\pos( 640.5 , 360 )}a",
         {"a"},
         [](const Document&, const Cue& c) {
             // Fatal, because the optional is dereferenced on the next line.
             ASSERT_TRUE(c.position.has_value());
             EXPECT_EQ(*c.position, (Point{640.5, 360}));
         }},
        {"the first \\pos counts",
         "{\\pos(1,2)}a{\\pos(3,4)}",
         {"a"},
         [](const Document&, const Cue& c) {
             // An empty optional is unequal to a value, so this fails for a missing position too
             // and needs no check before it.
             EXPECT_EQ(c.position, (Point{1, 2}));
         }},
        {"a drawing to the end of the line, in its scale",
         "a{\\p2}m 0 0 l 4 2",
         {"a|[p2]"},
         [](const Document& d, const Cue& c) {
             const RunView p = RunAt(d, c, 0, 1);
             // The two commands are the move to 0 0 and the line to 4 2. They lie in the
             // document's shared pathCommands from firstCommand on, so + 1 is the line, whose own
             // first leads on to its point in pathPoints.
             ASSERT_EQ(p.run.commandCount, 2u);
             const PathCommand line = d.pathCommands[p.run.firstCommand + 1];
             EXPECT_EQ(line.verb, PathVerb::Line);
             EXPECT_EQ(d.pathPoints[line.first], (Point{2, 1}));  // scale 2 halves
         }},
        {"\\fad",
         "{\\fad(300,700)}a",
         {"a"},
         [](const Document&, const Cue& c) {
             EXPECT_EQ(c.fadeInMs, 300);
             EXPECT_EQ(c.fadeOutMs, 700);
         }},
        {"\\fad longer than the cue is cut to it",
         "{\\fad(5000,0)}a",
         {"a"},
         [](const Document&, const Cue& c) { EXPECT_EQ(c.fadeInMs, 1000); }},
        {"\\fade is not \\fad",
         "{\\fade(255,0,255,0,100,200,300)}a",
         {"a"},
         [](const Document&, const Cue& c) { EXPECT_EQ(c.fadeInMs, 0); }},
        {"\\r returns to the line's style",
         "{\\b1\\fs10\\c&H0000FF&}a{\\r}b",
         {"a|b"},
         [](const Document& d, const Cue& c) {
             const RunView b = RunAt(d, c, 0, 1);
             // \r drops what the first block set: the weight, the size of 10 and the red all go
             // back to the values of Default.
             EXPECT_FALSE(b.bold());
             EXPECT_EQ(b.fontSize, 48);
             EXPECT_EQ(b.primary, (Colour{255, 255, 255, 255}));
         }},
        {"\\rName takes that style",
         "a{\\rSign}b",
         {"a|b"},
         [](const Document& d, const Cue& c) {
             EXPECT_EQ(Utf8(RunAt(d, c, 0, 1).fontName), "Times New Roman");
             EXPECT_TRUE(RunAt(d, c, 0, 1).bold());
             EXPECT_EQ(c.alignment, 2);  // alignment stays the line's
         }},
        {"drawing mode draws its commands instead of showing them",
         "a{\\p1}m 0 0 l 100 0 100 100{\\p0}b",
         {"a|[p1]|b"},
         [](const Document&, const Cue& c) { EXPECT_FALSE(c.position.has_value()); }},
        {"\\t keeps the values before it and animates towards its own",
         "{\\t(0,500,\\fs100\\c&H0000FF&)}a",
         {"a"},
         [](const Document& d, const Cue& c) {
             const RunView a = RunAt(d, c, 0, 0);
             // The run keeps the size and colour it had before \t. The new values are stored as
             // targets of the animation and must not leak into the run.
             EXPECT_EQ(a.fontSize, 48);
             EXPECT_EQ(a.primary, (Colour{255, 255, 255, 255}));
             ASSERT_EQ(a.animationCount, 1u);
             const Animation& t = d.animations[a.firstAnimation];
             EXPECT_EQ(t.startMs, 0);
             EXPECT_EQ(t.endMs, 500);
             // One target for each animated tag, in the order written: \fs, then \c. They lie side
             // by side in animationTargets from firstTarget on.
             ASSERT_EQ(t.targetCount, 2u);
             EXPECT_EQ(d.animationTargets[t.firstTarget].property, AnimatedProperty::FontSize);
             EXPECT_EQ(d.animationTargets[t.firstTarget].value[0], 100);
             EXPECT_EQ(d.animationTargets[t.firstTarget + 1].property, AnimatedProperty::Primary);
             EXPECT_TRUE(c.animated);
         }},
        {"styles carry across a hard break",
         "{\\i1}a\\Nb",
         {"a", "b"},
         [](const Document& d, const Cue& c) { EXPECT_TRUE(RunAt(d, c, 1, 0).italic); }},
        {"\\k syllables, \\move and \\clip; unknown tags are stepped over",
         "{\\k20\\xyz\\move(0,0,10,10)\\clip(0,0,5,5)}ka{\\kf30}ra",
         {"ka|ra"},
         [](const Document& d, const Cue& c) {
             // The starting point of \move becomes the cue's position, and its end point is kept
             // among the cue's extras.
             EXPECT_EQ(c.position, (Point{0, 0}));
             ASSERT_TRUE(d.ExtrasOf(c).move.has_value());
             EXPECT_EQ(d.ExtrasOf(c).move->to, (Point{10, 10}));
             EXPECT_EQ(d.ExtrasOf(c).clip.kind, ClipKind::Rectangle);
             EXPECT_EQ(d.ExtrasOf(c).clip.right, 5);
             const RunView ka = RunAt(d, c, 0, 0);
             const RunView ra = RunAt(d, c, 0, 1);
             EXPECT_EQ(ka.run.karaoke, KaraokeKind::Switch);
             EXPECT_EQ(ka.run.karaokeStartMs, 0);
             // \k and \kf count in hundredths of a second, so 20 is 200 ms. A syllable starts
             // where the one before it ends: the second begins at 200 and lasts 300.
             EXPECT_EQ(ka.run.karaokeDurationMs, 200);
             EXPECT_EQ(ra.run.karaoke, KaraokeKind::Sweep);
             EXPECT_EQ(ra.run.karaokeStartMs, 200);
             EXPECT_EQ(ra.run.karaokeDurationMs, 300);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Document doc = ParseAss({row.text});
        ASSERT_EQ(doc.cues.size(), 1u);
        EXPECT_EQ(RunTexts(doc, doc.cues[0]), row.lines);
        row.check(doc, doc.cues[0]);
    }
}

TEST(SsaParserTest, IssuesNameTheLineAndTheProblem) {
    struct Row {
        const char* name;
        std::string body;  // after the standard header, whose last line is line 12
        int line;
        std::string message;
        // The cues left over: 0 where the event is skipped or the body has none, 1 where a
        // fallback lets the event through.
        std::size_t cues;
    };
    const Row rows[] = {
        {"too few fields", "Dialogue: 0,0:00:01.00,0:00:02.00,Default\n", 13,
         "Dialogue line has 4 fields, its Format line names 10; event skipped", 0},
        {"bad start", "\nDialogue: 0,0:0x:01.00,0:00:02.00,Default,,0,0,0,,a\n", 14,
         "unreadable start time '0:0x:01.00'; event skipped", 0},
        {"bad end", "Dialogue: 0,0:00:01.00,soon,Default,,0,0,0,,a\n", 13,
         "unreadable end time 'soon'; event skipped", 0},
        {"end before start", "Dialogue: 0,0:00:03.00,0:00:02.00,Default,,0,0,0,,a\n", 13,
         "end time before start time; event skipped", 0},
        {"unknown style falls back to Default",
         "Dialogue: 0,0:00:01.00,0:00:02.00,Nope,,0,0,0,,a\n", 13,
         "unknown style 'Nope'; using Default", 1},
        {"broken \\pos", "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,{\\pos(1)}a\n", 13,
         "\\pos needs two numbers: '1'", 1},
        {"event Format without Text",
         "Format: Start, End\nDialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,a\n", 13,
         "event Format line has no Text field; using the standard one", 1},
        {"stray line", "garbage here\n", 13, "line without a 'Key:' ignored: 'garbage here'", 0},
        {"bad ScaledBorderAndShadow", "[Script Info]\nScaledBorderAndShadow: maybe\n", 14,
         "ScaledBorderAndShadow is not yes or no: 'maybe'", 0},
        {"unknown matrix", "[Script Info]\nYCbCr Matrix: TV.2020\n", 14,
         "unknown YCbCr Matrix 'TV.2020'", 0},
        {"font data outside the encoding", "[Fonts]\nfontname: a.ttf\n15*$\n1~5\n[Events]\n", 14,
         "font 'a.ttf' has characters outside its encoding; they were skipped", 0},
        {"font data before a name", "[Fonts]\n15*$\n", 14,
         "font data before any fontname: line ignored", 0},
        {"CRLF and CR line ends count lines too",
         "\r\n\rDialogue: 0,0:00:01.00,0:00:02.00,Default\r\n", 15,
         "Dialogue line has 4 fields, its Format line names 10; event skipped", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Document doc;
        ParseSubStationAlpha(std::string(kAssHeader) + row.body, doc);
        // One fault must give one issue; a second message set off by the same line fails here.
        ASSERT_EQ(doc.issues.size(), 1u);
        EXPECT_EQ(doc.issues[0].line, row.line);
        EXPECT_EQ(doc.issues[0].message, row.message);
        EXPECT_EQ(doc.cues.size(), row.cues);
    }
}

TEST(SsaParserTest, StyleIssues) {
    const std::string script =
        "[V4+ Styles]\n"
        "Format: Name, Fontname, Fontsize, PrimaryColour, Alignment\n"
        "Style: Short,Arial\n"
        "Style: Bad,Arial,-5,&Hzz,12\n";
    Document doc;
    ParseSubStationAlpha(script, doc);
    // One issue comes from the short line and three from Bad. A line with too few fields is given
    // up at once, while a style with bad values reports each of them in the order of its fields.
    ASSERT_EQ(doc.issues.size(), 4u);
    EXPECT_EQ(doc.issues[0].line, 3);
    EXPECT_EQ(doc.issues[0].message,
              "Style line has 2 fields, its Format line names 5; style ignored");
    EXPECT_EQ(doc.issues[1].line, 4);
    EXPECT_EQ(doc.issues[1].message, "style 'Bad' has an unusable font size '-5'");
    EXPECT_EQ(doc.issues[2].message, "style 'Bad' has an unreadable colour '&Hzz'");
    EXPECT_EQ(doc.issues[3].message, "style 'Bad' has an unknown alignment '12'");
}

TEST(SsaParserTest, AFileOfErrorsGivesABoundedList) {
    std::string script(kAssHeader);
    for (int i = 0; i < 1500; ++i) script += "Dialogue: 0,soon,later,Default,,0,0,0,,a\n";
    script += "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,still read\n";
    Document doc;
    ParseSubStationAlpha(script, doc);
    ASSERT_EQ(doc.issues.size(), 1001u);
    EXPECT_EQ(doc.issues[999].line, 13 + 999);
    EXPECT_EQ(doc.issues[1000].line, 13 + 1000);
    EXPECT_EQ(doc.issues[1000].message, "more problems from here on are not listed");
    // The limit is on the list and not on the reading: the good event after 1500 bad ones must
    // still give its cue.
    ASSERT_EQ(doc.cues.size(), 1u);
    EXPECT_EQ(RunTexts(doc, doc.cues[0]), std::vector<std::string>{"still read"});
}

TEST(SsaParserTest, LongValuesInIssuesAreCutAtACharacter) {
    std::string script(kAssHeader);
    // 39 ASCII bytes, then two-byte letters: byte 40 falls inside one.
    script +=
        "Dialogue: 0,0:00:01.00,xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxЖЖЖЖ,Default,,0,0,0,,a\n";
    Document doc;
    ParseSubStationAlpha(script, doc);
    ASSERT_EQ(doc.issues.size(), 1u);
    // The value is cut at 40 bytes at most. As that point falls inside a letter, the cut moves
    // back to byte 39, which keeps the 39 x and none of the two-byte letters, so no broken
    // character reaches the message.
    EXPECT_EQ(doc.issues[0].message,
              "unreadable end time 'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...'; event skipped");
}

// What an editor writes: its own sections, extra Script Info keys, comments,
// karaoke and effects, a font attachment.
TEST(SsaParserTest, AnEditorsScript) {
    // The section this parser has no use for, with its lines, must pass without an issue, and so
    // must the comment after ; and the Title. The line ends are CR LF throughout.
    const std::string script =
        "\xEF\xBB\xBF[Script Info]\r\n"
        "; Script generated by an editor\r\n"
        "Title: Episode 1\r\n"
        "ScriptType: v4.00+\r\n"
        "WrapStyle: 0\r\n"
        "ScaledBorderAndShadow: yes\r\n"
        "YCbCr Matrix: TV.709\r\n"
        "PlayResX: 1920\r\n"
        "PlayResY: 1080\r\n"
        "\r\n"
        "[Aegisub Project Garbage]\r\n"
        "Audio File: ep01.mkv\r\n"
        "Active Line: 3\r\n"
        "\r\n"
        "[V4+ Styles]\r\n"
        "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, "
        "BackColour, Bold, "
        "Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, "
        "Shadow, Alignment, "
        "MarginL, MarginR, MarginV, Encoding\r\n"
        "Style: Default,Open Sans "
        "Semibold,72,&H00FFFFFF,&H000000FF,&H00020713,&H00000000,-1,0,0,0,100,100,0,0,"
        "1,3.6,1.5,2,150,150,52,1\r\n"
        "Style: Kara,Open "
        "Sans,60,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,2,0,8,10,10,30,"
        "1\r\n"
        "\r\n"
        "[Fonts]\r\n"
        "fontname: OpenSans.ttf\r\n"
        "M)@!&O(\"\"@!```````````````````````\r\n"
        "\r\n"
        "[Events]\r\n"
        "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\r\n"
        "Comment: 0,0:00:00.00,0:00:05.00,Default,,0,0,0,,TL note: keep this\r\n"
        "Dialogue: 10,0:00:12.34,0:00:15.01,Kara,,0,0,0,Karaoke,{\\k25}Ko{\\k30}no "
        "{\\kf40}mi{\\k20}chi\r\n"
        "Dialogue: 0,0:00:10.00,0:00:12.00,Default,Anna,0,0,0,,What are you doing here?\\NI "
        "thought you left.\r\n"
        "Dialogue: 0,0:00:11.00,0:00:13.50,Default,Ben,0,0,0,,{\\i1}Shh.{\\i0} Listen.\r\n"
        "Dialogue: "
        "5,0:00:11.00,0:00:13.50,Default,,0,0,0,,{\\an8\\pos(960,80)\\bord0\\shad0\\fscx80\\c&"
        "H3D3DB1&}"
        "Станция «Северная»\r\n";
    Document doc;
    ParseSubStationAlpha(script, doc);
    // The streamed part is evaluated when the check fails and not otherwise, so front() is never
    // called on an empty list.
    EXPECT_TRUE(doc.issues.empty())
        << doc.issues.front().line << ": " << doc.issues.front().message;
    EXPECT_EQ(doc.format, SubtitleFormat::AdvancedSubStationAlpha);
    EXPECT_EQ(doc.playResX, 1920);
    EXPECT_EQ(doc.playResY, 1080);
    EXPECT_TRUE(doc.scaledBorderAndShadow);
    EXPECT_EQ(doc.colourMatrix, ColourMatrix::Bt709Tv);
    ASSERT_EQ(doc.fonts.size(), 1u);
    EXPECT_EQ(doc.fonts[0].name, "OpenSans.ttf");
    // Four characters carry three bytes, and two left over carry one: 8 * 3 + 1 = 25.
    EXPECT_EQ(doc.fonts[0].data.size(), 25u);  // 34 characters: eight groups and a short one
    // Of the five event lines the Comment gives no cue. The rest are sorted by start, at 10.00,
    // 11.00, 11.00 and 12.34, so the line written first comes last. The two at 11.00 keep the
    // file's order.
    ASSERT_EQ(doc.cues.size(), 4u);
    EXPECT_EQ(RunTexts(doc, doc.cues[0]),
              (std::vector<std::string>{"What are you doing here?", "I thought you left."}));
    EXPECT_EQ(RunTexts(doc, doc.cues[1]), (std::vector<std::string>{"Shh.| Listen."}));
    EXPECT_EQ(RunTexts(doc, doc.cues[2]), (std::vector<std::string>{"Станция «Северная»"}));
    EXPECT_EQ(RunTexts(doc, doc.cues[3]), (std::vector<std::string>{"Ko|no |mi|chi"}));
    EXPECT_EQ(RunAt(doc, doc.cues[3], 0, 2).run.karaoke, KaraokeKind::Sweep);
    // Counted from the start of the cue: the syllables before it last 25 + 30 + 40 = 95 hundredths
    // of a second, which is 950 ms.
    EXPECT_EQ(RunAt(doc, doc.cues[3], 0, 3).run.karaokeStartMs, 950);
    EXPECT_EQ(doc.cues[3].startMs, 12340);
    EXPECT_EQ(doc.cues[3].endMs, 15010);
    EXPECT_EQ(doc.cues[3].layer, 10);
    EXPECT_EQ(doc.cues[3].alignment, 8);
    EXPECT_TRUE(RunAt(doc, doc.cues[0], 0, 0).bold());
    EXPECT_EQ(Utf8(RunAt(doc, doc.cues[0], 0, 0).fontName), "Open Sans Semibold");
    // The style's &H00020713 holds blue 02, green 07 and red 13, so the bytes come out in reverse
    // order.
    EXPECT_EQ(RunAt(doc, doc.cues[0], 0, 0).outline, (Colour{0x13, 0x07, 0x02, 255}));
    EXPECT_EQ(doc.cues[2].position, (Point{960, 80}));
    EXPECT_EQ(RunAt(doc, doc.cues[2], 0, 0).primary, (Colour{0xB1, 0x3D, 0x3D, 255}));
}

TEST(SsaParserTest, EventsMeanWhatTheWholeScriptSays) {
    // Events are built as their lines are read unless a style or WrapStyle
    // comes after them; either way the cues come out sorted by start and the
    // problems in the file's order.
    const std::string event = "Dialogue: 0,0:00:05.00,0:00:06.00,Default,,0,0,0,,";
    // Starts four seconds before event, and between starts halfway between the two. Rows append a
    // text and a line end to these prefixes.
    const std::string early = "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,";
    const std::string between = "Dialogue: 0,0:00:03.00,0:00:04.00,Default,,0,0,0,,";
    struct Row {
        const char* name;
        std::string body;  // after the standard header, whose last line is line 12
        // The outer list has one entry for each cue, the inner one a string for each of its lines.
        std::vector<std::vector<std::string>> texts;  // of the cues, in order
        // The lines of the issues as listed, which must follow the file even where the cues are
        // sorted differently or built later.
        std::vector<int> issueLines;
    };
    const Row rows[] = {
        {"in order", event + "a\\nb\\Nc\n", {{"a b", "c"}}, {}},
        {"a style changed after the events",
         event + "{\\zz}a\\nb\n[V4+ Styles]\nFormat: Name, Fontsize\nStyle: Default,99\nbad\n",
         {{"a b"}},
         {13, 17}},
        {"WrapStyle after the events",
         event + "a\\nb\ngarbage\n" + event + "{\\zz}c\n[Script Info]\nWrapStyle: 2\n",
         {{"a", "b"}, {"c"}},
         {14, 15}},
        {"events out of order",
         event + "{\\zz}late\n" + early + "{\\yy}early\n" + event + "also late\n" + early +
             "also early\ngarbage\n",
         {{"early"}, {"also early"}, {"late"}, {"also late"}},
         {13, 14, 17}},
        // A dropped cue sets no order: "between" is still out of order after "late".
        {"out of order after an earlier event that shows nothing",
         event + "late\n" + early + "{\\b1}\n" + between + "between\n",
         {{"between"}, {"late"}},
         {}},
        {"out of order, read again for a later WrapStyle",
         event + "late\n" + early + "early\n[Script Info]\nWrapStyle: 2\n",
         {{"early"}, {"late"}},
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Document doc;
        ParseSubStationAlpha(std::string(kAssHeader) + row.body, doc);
        std::vector<std::vector<std::string>> texts;
        for (const Cue& cue : doc.cues) texts.push_back(RunTexts(doc, cue));
        EXPECT_EQ(texts, row.texts);
        std::vector<int> lines;
        for (const ParseIssue& issue : doc.issues) lines.push_back(issue.line);
        EXPECT_EQ(lines, row.issueLines);
    }
    // The style table as a whole: the later Default's size reaches the event before it.
    Document doc;
    // Index 1 picks the row whose script gives Default a second time with size 99; a row put in
    // before it would change what is checked here.
    ParseSubStationAlpha(std::string(kAssHeader) + rows[1].body, doc);
    ASSERT_EQ(doc.cues.size(), 1u);
    EXPECT_EQ(RunAt(doc, doc.cues[0], 0, 0).fontSize, 99);
}

TEST(SsaParserTest, StylesAfterEventsAndCaseOfNames) {
    // The event comes before the style it names and writes it as "big" where the style is "Big",
    // so the name has to be looked up late and without regard to case.
    const std::string script =
        "[Events]\n"
        "Format: Start, End, Style, Text\n"
        "Dialogue: 0:00:01.00,0:00:02.00,big,a\n"
        "[V4+ Styles]\n"
        "Format: Name, Fontsize\n"
        "Style: Big,99\n"
        "[Fonts]\n"
        "fontname: x.ttf\n"
        "M0%,,::\n"
        ";[AB]C\n"  // font data that looks like a comment or a section
        "[AB]C\n";
    Document doc;
    ParseSubStationAlpha(script, doc);
    ASSERT_EQ(doc.cues.size(), 1u);
    // 99 is the size given to Big, so this shows that the style was found and not replaced by a
    // default.
    EXPECT_EQ(RunAt(doc, doc.cues[0], 0, 0).fontSize, 99);
    EXPECT_TRUE(doc.issues.empty());
    ASSERT_EQ(doc.fonts.size(), 1u);
    EXPECT_EQ(doc.fonts[0].name, "x.ttf");
    // The data lines hold 7, 6 and 5 characters and are decoded as one stream: four groups of four
    // give 12 bytes, and the two characters left over give one more. Groups therefore run on
    // across line ends, and the lines that begin with ; and [ must be counted as data to reach 18.
    EXPECT_EQ(doc.fonts[0].data.size(), 13u);  // 18 characters over three data lines
}

}  // namespace
}  // namespace subtitles
