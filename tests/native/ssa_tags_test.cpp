// Override tags and style fields as the model keeps them, and the bad values
// the parser steps over or clamps.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "cue_text.h"
#include "subtitles/cue_builder.h"
#include "subtitles/drawing.h"
#include "subtitles/evaluation.h"
#include "subtitles/ssa_parser.h"

namespace subtitles {
namespace {

using test_support::RunAt;
using test_support::RunTexts;
using test_support::RunView;

// A style line with these ScaleX..Encoding-style fields is written in full; the
// events are 0:00:00.00 to 0:00:02.00.
Document Parse(const std::string& text, const std::string& style =
                                            "Default,Arial,40,&H00FFFFFF,&H000000FF,&H00000000,"
                                            "&H00000000,0,0,0,0,100,100,0,0,1,2,2,2,10,10,10,1") {
    const std::string script =
        "[Script Info]\nScriptType: v4.00+\nPlayResX: 640\nPlayResY: 480\n\n[V4+ Styles]\n"
        "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, "
        "BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, "
        "BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\nStyle: " +
        style +
        "\n\n[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, "
        "Effect, Text\nDialogue: 0,0:00:00.00,0:00:02.00,Default,,0,0,0,," +
        text + "\n";
    Document doc;
    // The parser fills the document in place and leaves its complaints in doc.issues, which is
    // where the tests look for them.
    ParseSubStationAlpha(script, doc);
    return doc;
}

// Each row is a complete event text with a check of its own. The loop at the end parses the text,
// requires exactly one cue and no issue, and only then hands the document, the cue and the first
// run to the check.
TEST(SsaTagsTest, TagsReachTheModel) {
    using Check = std::function<void(const Document&, const Cue&, const RunView&)>;
    struct Row {
        const char* name;
        std::string text;
        Check check;  // with the first run
    };
    // The checks are lambdas that capture nothing and leave unnamed the parameters they don't use.
    // An ASSERT that fails inside one leaves just that lambda, so the rows after it still run.
    const Row rows[] = {
        {"separate borders and shadows", "{\\xbord3\\ybord4\\xshad-2\\yshad5}a",
         [](const Document&, const Cue&, const RunView& r) {
             EXPECT_EQ(r.borderX, 3);
             EXPECT_EQ(r.borderY, 4);
             // Shadow offsets keep their sign. A negative border is clamped to 0 instead, as the
             // test of bad values shows with \bord-3.
             EXPECT_EQ(r.shadowX, -2);
             EXPECT_EQ(r.shadowY, 5);
         }},
        {"\\shad sets both", "{\\shad3}a",
         [](const Document&, const Cue&, const RunView& r) {
             EXPECT_EQ(r.shadowX, 3);
             EXPECT_EQ(r.shadowY, 3);
         }},
        {"rotations and shears; \\fr is \\frz", "{\\frx10\\fry-20\\fr30\\fax0.5\\fay-0.25}a",
         [](const Document&, const Cue&, const RunView& r) {
             EXPECT_EQ(r.rotX, 10);
             EXPECT_EQ(r.rotY, -20);
             EXPECT_EQ(r.rotZ, 30);
             // 0.5 and -0.25 have exact binary forms, so comparing doubles with EXPECT_EQ is sound
             // here.
             EXPECT_EQ(r.shearX, 0.5);
             EXPECT_EQ(r.shearY, -0.25);
         }},
        {"scales, spacing, encoding", "{\\fscx50\\fscy200\\fsp-1.5\\fe204}a",
         [](const Document&, const Cue&, const RunView& r) {
             // The tag writes percent and the model keeps a factor: 50 becomes 0.5 and 200 becomes
             // 2.
             EXPECT_EQ(r.scaleX, 0.5);
             EXPECT_EQ(r.scaleY, 2);
             EXPECT_EQ(r.spacing, -1.5);
             EXPECT_EQ(r.encoding, 204);
         }},
        {"secondary colour and alpha", "{\\2c&H00FF00&\\2a&H40&}a",
         [](const Document&, const Cue&, const RunView& r) {
             // The tag writes colours as blue, green, red, and alpha as transparency, while the
             // model keeps red, green, blue and opacity. So \2a&H40& is 64 of transparency, kept
             // as 255 - 64 = 191.
             EXPECT_EQ(r.secondary, (Colour{0, 255, 0, 191}));
         }},
        {"a weight", "{\\b300}a",
         [](const Document&, const Cue&, const RunView& r) { EXPECT_EQ(r.weight, 300); }},
        {"\\move with times", "{\\move(1,2,3,4,500,100)}a",
         [](const Document& d, const Cue& c, const RunView&) {
             ASSERT_TRUE(d.ExtrasOf(c).move.has_value());
             // The times are written as 500,100 and kept as 100,500: a pair in the wrong order is
             // swapped, without an issue.
             EXPECT_EQ(*d.ExtrasOf(c).move, (Move{{1, 2}, {3, 4}, 100, 500}));
             // The cue's plain position is the point where the move starts, so it is set for a
             // moving cue too.
             EXPECT_EQ(c.position, (Point{1, 2}));
             EXPECT_TRUE(c.animated);
         }},
        {"the first of \\move and \\pos counts (observed in libass)",
         "{\\move(1,2,3,4)\\pos(9,9)}a",
         [](const Document& d, const Cue& c, const RunView&) {
             EXPECT_TRUE(d.ExtrasOf(c).move.has_value());
             // The position still comes from \move: the later \pos(9,9) changes neither the move
             // nor its starting point.
             EXPECT_EQ(c.position, (Point{1, 2}));
         }},
        {"\\pos first: \\move after it is dropped", "{\\pos(9,9)\\move(1,2,3,4)}a",
         [](const Document& d, const Cue& c, const RunView&) {
             // A dropped \move leaves no trace in the extras and raises no issue, since the loop
             // below requires an empty issue list.
             EXPECT_FALSE(d.ExtrasOf(c).move.has_value());
             EXPECT_EQ(c.position, (Point{9, 9}));
         }},
        {"the first \\org counts", "{\\org(1,2)}a{\\org(3,4)}",
         [](const Document& d, const Cue& c, const RunView&) {
             // The second \org stands in a later block, after the text, and is still ignored: the
             // rule spans the whole event, not one block.
             EXPECT_EQ(d.ExtrasOf(c).origin, (Point{1, 2}));
         }},
        {"the first of \\fad and \\fade counts", "{\\fad(100,200)\\fade(1,2,3,4,5,6,7)}a",
         [](const Document& d, const Cue& c, const RunView&) {
             EXPECT_EQ(c.fadeInMs, 100);
             // The two kinds of fade are kept apart, \fad in the cue's own fields and \fade in its
             // extras, so the ignored \fade must leave the extras without a value.
             EXPECT_FALSE(d.ExtrasOf(c).fade.has_value());
         }},
        {"\\fade's seven numbers", "{\\fade(255,32,224,0,500,1500,2000)}a",
         [](const Document& d, const Cue& c, const RunView&) {
             ASSERT_TRUE(d.ExtrasOf(c).fade.has_value());
             // The seven numbers are split into three alphas and then four times, in the order
             // written. The alphas stay as the tag gives them, not turned into opacity as colour
             // alphas are.
             EXPECT_EQ(*d.ExtrasOf(c).fade, (ComplexFade{{255, 32, 224}, {0, 500, 1500, 2000}}));
         }},
        {"the last clip counts, \\iclip included", "{\\clip(0,0,5,5)\\iclip(1,2,3,4)}a",
         [](const Document& d, const Cue& c, const RunView&) {
             EXPECT_EQ(d.ExtrasOf(c).clip.kind, ClipKind::Rectangle);
             // The later tag replaces the whole clip, its sides as well as its direction: left is
             // 1 and bottom 4, both from \iclip, with nothing kept of 0,0,5,5.
             EXPECT_TRUE(d.ExtrasOf(c).clip.inverse);
             EXPECT_EQ(d.ExtrasOf(c).clip.left, 1);
             EXPECT_EQ(d.ExtrasOf(c).clip.bottom, 4);
         }},
        {"a \\t of the clip alone is kept with the cue", "{\\t(0,1000,\\clip(1,2,3,4))}a",
         [](const Document& d, const Cue& c, const RunView&) {
             const CueExtras& extras = d.ExtrasOf(c);
             // A clip written only inside \t is a target to move towards, so the cue's resting
             // clip stays None.
             EXPECT_EQ(extras.clip.kind, ClipKind::None);
             ASSERT_EQ(extras.animationCount, 1u);
             // firstAnimation is an index into the document's shared list of animations, and
             // firstTarget likewise into the shared list of targets. The extras hold just the
             // start and the count of their range.
             const Animation& clip = d.animations[extras.firstAnimation];
             ASSERT_EQ(clip.targetCount, 1u);
             EXPECT_EQ(d.animationTargets[clip.firstTarget].property, AnimatedProperty::ClipRect);
             EXPECT_TRUE(c.animated);
         }},
        {"a vector clip", "{\\iclip(m 0 0 l 8 0 8 8)}a",
         [](const Document& d, const Cue& c, const RunView&) {
             EXPECT_EQ(d.ExtrasOf(c).clip.kind, ClipKind::Path);
             // One command can carry several points: "m 0 0" is the first and "l 8 0 8 8" the
             // second, with two points.
             EXPECT_EQ(d.ExtrasOf(c).clip.commandCount, 2u);
             EXPECT_EQ(d.pathCommands[d.ExtrasOf(c).clip.firstCommand].verb, PathVerb::Move);
         }},
        {"\\q and \\pbo", "{\\q1\\p1\\pbo-5}m 0 0 l 1 1",
         [](const Document&, const Cue& c, const RunView& r) {
             EXPECT_EQ(c.wrapStyle, 1);
             EXPECT_EQ(r.drawingScale, 1);
             EXPECT_EQ(r.drawingBaselineOffset, -5);
         }},
        {"\\t of many values, one animation",
         "{\\t(100,900,\\bord5\\shad1\\blur3\\be2\\fscx10\\fsp2\\frx1\\fax1\\4a&H80&)}a",
         [](const Document& d, const Cue&, const RunView& r) {
             // Nine tags in one \t share its times, so they make a single animation with a range
             // of targets, not nine animations.
             ASSERT_EQ(r.animationCount, 1u);
             const Animation& t = d.animations[r.firstAnimation];
             // \bord and \shad move both of their sides.
             EXPECT_EQ(t.targetCount, 11u);
             // Targets keep the order of the tags. \bord takes places 0 and 1, \shad 2 and 3,
             // \blur 4, \be 5 and \fscx 6, which puts \fsp at 7. A tag that began to add more or
             // fewer targets would shift this index.
             EXPECT_EQ(d.animationTargets[t.firstTarget + 7].property, AnimatedProperty::Spacing);
         }},
        {"\\r drops the animations so far", "{\\t(\\fs80)}a{\\r}b",
         [](const Document& d, const Cue& c, const RunView&) {
             // The run looked at is the second one, "b", which begins after \r; the animation of
             // \fs80 belongs to "a" before it.
             EXPECT_EQ(RunAt(d, c, 0, 1).animationCount, 0u);
         }},
        {"\\K is \\kf; durations add up", "{\\K10}a{\\k5}b{\\ko20}c",
         [](const Document& d, const Cue& c, const RunView& r) {
             EXPECT_EQ(r.run.karaoke, KaraokeKind::Sweep);
             // Durations are written in hundredths of a second and kept in milliseconds. \K10
             // lasts 100 ms and \k5 50 ms, so the third syllable starts at 100 + 50 = 150.
             EXPECT_EQ(RunAt(d, c, 0, 2).run.karaokeStartMs, 150);
             EXPECT_EQ(RunAt(d, c, 0, 2).run.karaoke, KaraokeKind::Outline);
             EXPECT_TRUE(c.animated);
         }},
        {"a syllable without text after it animates nothing", "a{\\k10}",
         [](const Document&, const Cue& c, const RunView& r) {
             // The tag stands after the only text, so "a" must not take it on, and the cue must
             // not count as animated for a syllable that shows nothing.
             EXPECT_EQ(r.run.karaoke, KaraokeKind::None);
             EXPECT_FALSE(c.animated);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Document doc = Parse(row.text);
        // This must be an ASSERT, because cues[0] is read below. It ends the whole test, so the
        // rows after a failing one are not tried.
        ASSERT_EQ(doc.cues.size(), 1u);
        // The message is evaluated only when the expectation fails, that is when there is an
        // issue, so front() is never called on an empty list.
        EXPECT_TRUE(doc.issues.empty()) << doc.issues.front().message;
        row.check(doc, doc.cues[0], RunAt(doc, doc.cues[0], 0, 0));
    }
}

// \alpha stands for four properties at once, and without a value it goes back to the style's.
// Giving each style colour a different alpha shows any that were mixed up, which equal ones would
// hide.
TEST(SsaTagsTest, AlphaInsideTransformMovesTheFourAlphas) {
    // The style's alphas (transparency) are 0x10, 0x20, 0x30 and 0x40.
    const Document doc = Parse("{\\t(\\alpha&H80&\\alpha)}a",
                               "Default,Arial,40,&H10FFFFFF,&H200000FF,&H30000000,&H40000000,"
                               "0,0,0,0,100,100,0,0,1,2,2,2,10,10,10,1");
    ASSERT_EQ(doc.cues.size(), 1u);
    const RunView r = RunAt(doc, doc.cues[0], 0, 0);
    ASSERT_EQ(r.animationCount, 1u);
    const Animation& t = doc.animations[r.firstAnimation];
    // Two \alpha tags with four targets each make eight. The second adds its targets after those
    // of the first and does not overwrite them.
    ASSERT_EQ(t.targetCount, 8u);
    const AnimatedProperty order[] = {AnimatedProperty::PrimaryAlpha,
                                      AnimatedProperty::SecondaryAlpha,
                                      AnimatedProperty::OutlineAlpha, AnimatedProperty::BackAlpha};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const AnimationTarget& target = doc.animationTargets[t.firstTarget + i];
        EXPECT_EQ(target.property, order[i % 4]);
        // \alpha&H80& first; then, without a value, each of the style's.
        EXPECT_EQ(target.value[0], i < 4 ? 255 - 0x80 : 255 - 0x10 * (i - 3));
    }
}

// The style gives nearly every field a value of its own, so that a field read from the wrong
// column shows up as a wrong number. The event's text has no tags, and what the run holds can come
// only from the style.
TEST(SsaTagsTest, StyleFieldsReachTheRuns) {
    const Document doc =
        Parse("a",
              "Default,Arial,40,&H00FFFFFF,&H0000FF00,&H00FF0000,&H000000FF,-1,0,0,0,150,75,2.5,"
              "12,3,4,5,2,10,10,10,204");
    ASSERT_EQ(doc.cues.size(), 1u);
    const RunView r = RunAt(doc, doc.cues[0], 0, 0);
    // Bold is -1 in the style, which the model keeps as the weight 700.
    EXPECT_EQ(r.weight, 700);
    EXPECT_EQ(r.secondary, (Colour{0, 255, 0, 255}));
    // Style scales are percentages like those of the tags: 150 becomes 1.5 and 75 becomes 0.75.
    EXPECT_EQ(r.scaleX, 1.5);
    EXPECT_EQ(r.scaleY, 0.75);
    EXPECT_EQ(r.spacing, 2.5);
    // The style's Angle arrives as the rotation about z, the same field that \frz sets.
    EXPECT_EQ(r.rotZ, 12);
    EXPECT_EQ(r.encoding, 204);
    EXPECT_EQ(r.borderX, 4);
    EXPECT_EQ(r.shadowY, 5);
    // The box of BorderStyle 3 is drawn in the outline colour, its shadow in the back colour.
    EXPECT_EQ(doc.cues[0].borderStyle, BorderStyle::OpaqueBox);
    // The style writes &H00FF0000 for the outline, which is blue in blue, green, red order, and
    // &H000000FF for the back colour, which is red. The leading 00 means no transparency, so the
    // opacity is 255.
    EXPECT_EQ(r.outline, (Colour{0, 0, 255, 255}));
    EXPECT_EQ(r.back, (Colour{255, 0, 0, 255}));
}

// Each row holds one mistake and must give exactly one issue. Its check then shows what the model
// was left with: the earlier value when the tag was stepped over, the nearest bound when it was
// clamped.
TEST(SsaTagsTest, BadValuesAreSteppedOverOrClampedWithAnIssue) {
    using Check = std::function<void(const Document&, const Cue&, const RunView&)>;
    struct Row {
        const char* name;
        std::string text;
        // A part of the expected message; the loop searches for it, so the parser may put more
        // words around it.
        std::string issue;
        Check check;
    };
    // Clamped values are seen in the model's units: \fscx100000 stops at 10000 percent, a factor
    // of 100. In the last row the drawing keeps its "m" as the one command, and the junk in the
    // "l" is told once for the whole drawing.
    const Row rows[] = {
        {"\\fs0 keeps the style's size", "{\\fs0}a", "\\fs needs a size above 0: '0'",
         [](const Document&, const Cue&, const RunView& r) { EXPECT_EQ(r.fontSize, 40); }},
        {"\\fscx100000 is clamped", "{\\fscx100000}a", "\\fscx value '100000' is out of range",
         [](const Document&, const Cue&, const RunView& r) { EXPECT_EQ(r.scaleX, 100); }},
        {"\\blur1e9 is clamped", "{\\blur1e9}a", "\\blur value '1e9' is out of range",
         [](const Document&, const Cue&, const RunView& r) { EXPECT_EQ(r.blur, kMaxBlur); }},
        {"a negative border is clamped", "{\\bord-3}a", "\\bord value '-3' is out of range",
         [](const Document&, const Cue&, const RunView& r) { EXPECT_EQ(r.borderX, 0); }},
        {"\\t inside \\t", "{\\t(\\t(\\fs9)\\fs50)}a", "\\t inside \\t; stepped over",
         [](const Document& d, const Cue&, const RunView& r) {
             ASSERT_EQ(r.animationCount, 1u);
             // The inner \t is dropped with its \fs9, while the outer one carries on and keeps
             // \fs50 as its single target.
             EXPECT_EQ(d.animations[r.firstAnimation].targetCount, 1u);
         }},
        {"a tag that cannot move inside \\t", "{\\t(\\pos(1,1)\\fs50)}a",
         "\\pos cannot be animated; stepped over inside \\t",
         [](const Document&, const Cue& c, const RunView&) { EXPECT_FALSE(c.position); }},
        {"\\t without tags", "{\\t(0,100)}a", "\\t needs ([t1,t2,][accel,]tags): '0,100'",
         [](const Document&, const Cue&, const RunView& r) { EXPECT_EQ(r.animationCount, 0u); }},
        {"\\move with three numbers", "{\\move(1,2,3)}a",
         "\\move needs four or six numbers: '1,2,3'",
         [](const Document&, const Cue& c, const RunView&) { EXPECT_FALSE(c.position); }},
        {"an unclosed list longer than a word runs to the block's end",
         "{\\move(10,20,30,40,500\\fs9}a",
         "\\move needs four or six numbers: '10,20,30,40,500\\fs9'",
         [](const Document&, const Cue& c, const RunView& r) {
             // The missing parenthesis makes the list swallow \fs9, so the last item is "500\fs9",
             // which is no number, and the whole \move is dropped.
             EXPECT_FALSE(c.position);
             EXPECT_EQ(r.fontSize, 40);  // the \fs is inside the list
         }},
        {"\\fade with two numbers", "{\\fade(1,2)}a", "\\fade needs seven numbers: '1,2'",
         [](const Document& d, const Cue& c, const RunView&) { EXPECT_FALSE(d.ExtrasOf(c).fade); }},
        {"\\clip with neither numbers nor a drawing", "{\\clip(1,2)}a",
         "\\clip needs 4 numbers or a drawing: '1,2'",
         [](const Document& d, const Cue& c, const RunView&) {
             EXPECT_EQ(d.ExtrasOf(c).clip.kind, ClipKind::None);
         }},
        {"an unknown tag", "{\\zz9}a", "unknown override tag \\zz; stepped over",
         [](const Document&, const Cue&, const RunView& r) { EXPECT_EQ(r.fontSize, 40); }},
        {"\\an10", "{\\an10}a", "\\an has no alignment '10'",
         [](const Document&, const Cue& c, const RunView&) { EXPECT_EQ(c.alignment, 2); }},
        {"\\q9", "{\\q9}a", "\\q is not 0, 1, 2 or 3: '9'",
         [](const Document&, const Cue& c, const RunView&) { EXPECT_EQ(c.wrapStyle, -1); }},
        {"a drawing with junk", "{\\p1}m 0 0 l 5 x 5{\\p0}a",
         "parts of a drawing were stepped over",
         [](const Document&, const Cue&, const RunView& r) { EXPECT_EQ(r.run.commandCount, 1u); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Document doc = Parse(row.text);
        ASSERT_EQ(doc.cues.size(), 1u);
        // Exactly one: a mistake told twice fails the row just as a silent one does. The ASSERT
        // also guards issues[0] below.
        ASSERT_EQ(doc.issues.size(), 1u);
        EXPECT_EQ(doc.issues[0].line, 12);
        EXPECT_NE(doc.issues[0].message.find(row.issue), std::string::npos)
            << doc.issues[0].message;
        row.check(doc, doc.cues[0], RunAt(doc, doc.cues[0], 0, 0));
    }
}

// A tag's name is found by its first two bytes, last in a block too, where
// there is no second; a name no known one starts is told as unknown.
TEST(SsaTagsTest, EveryNameIsFoundWhereverItStands) {
    const char* known[] = {
        "alpha", "an",    "a",   "be",   "bord", "blur", "b",  "clip",  "c",     "fscx",  "fade",
        "fad",   "fscy",  "frz", "fry",  "frx",  "fsp",  "fs", "fr",    "fax",   "fay",   "fn",
        "fe",    "iclip", "i",   "kf",   "ko",   "k",    "K",  "move",  "org",   "pos",   "pbo",
        "p",     "q",     "r",   "shad", "s",    "t",    "u",  "xbord", "xshad", "ybord", "yshad",
        "1c",    "1a",    "2c",  "2a",   "3c",   "3a",   "4c", "4a"};
    // Keeps only complaints about unknown names. Many known tags stand here without the argument
    // they need and may raise issues of another kind, which this test leaves aside.
    const auto toldUnknown = [](const Document& doc) {
        std::vector<std::string> told;
        for (const ParseIssue& issue : doc.issues) {
            if (issue.message.find("unknown override tag") != std::string::npos)
                told.push_back(issue.message);
        }
        return told;
    };
    for (const char* name : known) {
        // Three places for each name: last in the block, directly before another tag, and before a
        // space and an argument.
        for (const std::string& block :
             {"{\\i0\\" + std::string(name) + "}a", "{\\" + std::string(name) + "\\i0}a",
              "{\\" + std::string(name) + " 1}a"}) {
            SCOPED_TRACE(block);
            EXPECT_EQ(toldUnknown(Parse(block)), std::vector<std::string>{});
        }
    }
    // Some of these share their first letter with a known tag and differ in the second, like "fz"
    // and "xq". The last is one letter of two UTF-8 bytes, both above 0x7F, where a signed char is
    // negative.
    for (const char* name : {"z", "fz", "xq", "ox", "yy", "mz", "\xC3\xA9"}) {
        for (const std::string& block :
             {"{\\i0\\" + std::string(name) + "}a", "{\\" + std::string(name) + "\\i0}a"}) {
            SCOPED_TRACE(block);
            // The message must quote the whole name, both bytes of the last one included, and come
            // exactly once.
            EXPECT_EQ(toldUnknown(Parse(block)),
                      std::vector<std::string>{"unknown override tag \\" + std::string(name) +
                                               "; stepped over"});
        }
    }
}

// The common shapes ("\\k23", "\\pos(960,690)") are applied as soon as they are
// read; a space after the name sends the same tag the general way, which reads
// the same numbers. Both must mean the same, at the edges of every bound.
TEST(SsaTagsTest, CommonShapesMeanWhatTheGeneralReaderReads) {
    struct Row {
        const char* name;
        // Written directly after the name, with its own parentheses where it has them. The \p rows
        // even close the block and open another, so that their drawing stands outside the tags.
        const char* argument;
    };
    // Many rows come in pairs on either side of a bound, such as \fs 10000 and 10001 or \bord 1000
    // and 1001. No expected value is given, because the test only compares two readings of the
    // same argument; what the values should be is for the other tests to say.
    const Row rows[] = {
        {"k", "23"},
        {"k", "999999999"},  // nine digits: the most read at once
        {"k", "1000000000"},
        {"k", "-5"},
        {"kf", "0"},
        {"ko", "7"},
        {"K", "12"},
        {"i", "1"},
        {"i", "-1"},
        {"i", "0"},
        {"i", "700"},
        {"u", "1"},
        {"s", "1"},
        {"b", "1"},
        {"b", "-1"},
        {"b", "0"},
        {"b", "100"},
        {"b", "1000"},
        {"b", "1001"},
        {"p", "1}m 0 0 l 1 1{"},  // a drawing, so that the cue shows something
        {"p", "30}m 0 0 l 1 1{"},
        {"p", "31}m 0 0 l 1 1{"},
        {"p", "-1"},
        {"an", "0"},
        {"an", "1"},
        {"an", "9"},
        {"an", "10"},
        {"be", "0"},
        {"be", "-0"},
        {"be", "100"},
        {"be", "101"},
        {"fs", "0"},
        {"fs", "-0"},
        {"fs", "1"},
        {"fs", "10000"},
        {"fs", "10001"},
        {"fscx", "0"},
        {"fscx", "-1"},
        {"fscx", "10000"},
        {"fscx", "10001"},
        {"fscy", "50"},
        {"bord", "1000"},
        {"bord", "1001"},
        {"bord", "-0"},
        {"shad", "5"},
        {"xbord", "3"},
        {"ybord", "4"},
        {"xshad", "-1000"},
        {"xshad", "-1001"},
        {"yshad", "2"},
        {"blur", "101"},
        {"fsp", "-3"},
        {"frx", "10"},
        {"fry", "-20"},
        {"frz", "1000000"},
        {"frz", "-1000001"},
        {"fr", "30"},
        {"fax", "100"},
        {"fax", "101"},
        {"fay", "-2"},
        {"pos", "(1,2)"},
        {"pos", "(-0,5)"},
        {"pos", "(1000001,-1000001)"},
        {"pos", "(999999,-999999)"},  // six digits: within the bounds
        {"pos", "(9999999,-1000000)"},
        {"pos", "(1,2,)"},
        {"pos", "(1,2,3)"},
        {"pos", "(1"},
        {"pos", "()"},
        {"pos", "(123456789012,1)"},  // twelve digits: still short
        {"pos", "(1234567890123,1)"},
        {"pos", "(1234,5678)"},  // four digits: read at once
        {"pos", "(12345,-6789)"},
        {"org", "(3,4)"},
        {"org", "(-1234,-0)"},
        {"org", "(3)"},
        {"fad", "(150,150)"},
        {"fad", "(-5,999999999)"},
        {"fad", "(1,2,3)"},
        {"move", "(1,2,3,4)"},
        {"move", "(1,2,3,4,500,100)"},
        {"move", "(1000,2000,3000,4000,99999,100000)"},
        {"move", "(1,2,3,4,5)"},
        {"move", "(1,2,3,4,5,6,7)"},
        {"move", "(1,2,3,4,5,6,7,8)"},
        {"c", "&H123456&"},
        {"1c", "&hAbCdEf&"},
        {"2c", "&H0000FF"},
        {"3c", "&H1&"},
        {"4c", "&H123456789&"},  // nine digits: the last eight count
        {"c", "&H&"},            // no digits: the style's
        {"c", "&HG1&"},
        {"c", "&H00ff00&junk"},
        {"c", "&H12 34&"},
        {"c", "12345"},
        {"alpha", "&H80&"},
        {"alpha", "&HFF"},
        {"alpha", "&H&"},
        {"1a", "&H7f&"},
        {"2a", "&H12345678&"},
        {"3a", "&H0&"},
        {"4a", "&HA"},
    };
    // A \t before, so that holds are made; a karaoke syllable after. Then the
    // tag inside a \t of its own, where those that move are read quickly too.
    const std::string around[][2] = {{"{\\t(0,500,\\fs60\\fscx80\\bord4\\be3)", "}a{\\k5}b"},
                                     {"{\\t(0,500,", ")}a"}};
    for (const Row& row : rows) {
        for (const auto& [before, after] : around) {
            // For the first row this is \k23; the slower twin below is built from the same parts
            // with a space, \k 23.
            const std::string quick = "\\" + std::string(row.name) + row.argument;
            SCOPED_TRACE(before + quick);
            const Document a = Parse(before + quick + after);
            const Document b = Parse(before + "\\" + row.name + " " + row.argument + after);
            ASSERT_EQ(a.cues.size(), 1u);
            ASSERT_EQ(b.cues.size(), 1u);
            const Cue& ca = a.cues[0];
            const Cue& cb = b.cues[0];
            EXPECT_EQ(ca.fadeInMs, cb.fadeInMs);
            EXPECT_EQ(ca.fadeOutMs, cb.fadeOutMs);
            EXPECT_EQ(ca.position, cb.position);
            EXPECT_EQ(ca.alignment, cb.alignment);
            EXPECT_EQ(ca.animated, cb.animated);
            // An ASSERT, since the loop below uses one count to index the runs of both documents.
            ASSERT_EQ(ca.runCount, cb.runCount);
            for (std::uint32_t i = 0; i < ca.runCount; ++i) {
                // The namespace is spelled out because a TEST body is a member of a class derived
                // from testing::Test, which has a member function named Run that would be found
                // first.
                const subtitles::Run& ra = a.runs[ca.firstRun + i];
                const subtitles::Run& rb = b.runs[cb.firstRun + i];
                // Each style is looked up in its own document, so the contents are compared.
                EXPECT_EQ(a.StyleOf(ra), b.StyleOf(rb));
                EXPECT_EQ(ra.karaoke, rb.karaoke);
                EXPECT_EQ(ra.karaokeStartMs, rb.karaokeStartMs);
                EXPECT_EQ(ra.karaokeDurationMs, rb.karaokeDurationMs);
            }
            // The lists are compared whole, so an extra, missing or reordered animation fails even
            // if no run refers to it.
            EXPECT_EQ(a.animations, b.animations);
            EXPECT_EQ(a.animationTargets, b.animationTargets);
            EXPECT_EQ(a.cueExtras, b.cueExtras);
            // The same problems (their messages quote the argument as written).
            ASSERT_EQ(a.issues.size(), b.issues.size());
            // Only the line is compared: the twin's argument has a space before it, so the quoted
            // texts may differ.
            for (std::size_t i = 0; i < a.issues.size(); ++i)
                EXPECT_EQ(a.issues[i].line, b.issues[i].line);
        }
    }
}

// A block ends at its first closing brace however far that is (the search
// takes sixteen bytes at a time, the last sixteen reaching back before the
// block where the text has them, and memchr past 64), and however little text
// follows; without one, the brace and all after it are text. Braces before
// the block are text.
TEST(SsaTagsTest, BlocksEndAtTheirFirstClosingBraceAtAnyDistance) {
    // The second start puts closing braces just ahead of the block. A search that reaches back
    // over them and counted one would end the block too early.
    for (const std::string before : {"a", "}}}}}}}}}}}}}}}}}}}a"}) {
        // Every length from 0 to 90 is tried, which crosses each multiple of sixteen on the way
        // and the change to memchr at 64.
        for (std::size_t inside = 0; inside <= 90; ++inside) {
            // The tails run from nothing to sixteen bytes, to cover blocks close to the end of the
            // text. "b}" has a second closing brace, which must stay text.
            for (const std::string after : {"", "b", "b}", "0123456789abcde", "0123456789abcdef"}) {
                // The comment holds a brace that opens nothing; the block is italic.
                const std::string comment =
                    std::string(inside / 2, 'x') + "{" + std::string(inside - inside / 2, 'y');
                SCOPED_TRACE(before + ", " + std::to_string(inside) + " bytes inside, then '" +
                             after + "'");
                const Document closed = Parse(before + "{\\i1" + comment + "}" + after);
                ASSERT_EQ(closed.cues.size(), 1u);
                const std::vector<RunView> runs =
                    test_support::LinesOf(closed, closed.cues[0]).at(0);
                // The block itself shows nothing: with no text after it there is just the run
                // before it, otherwise one run on each side.
                ASSERT_EQ(runs.size(), after.empty() ? 1u : 2u);
                EXPECT_EQ(Utf16ToUtf8(runs[0].text), before);
                if (!after.empty()) {
                    EXPECT_EQ(Utf16ToUtf8(runs[1].text), after);
                    // The comment follows \i1 directly, as in "\i1xx{yyy", so this also shows that
                    // the tag takes the 1 and ignores what comes after it.
                    EXPECT_TRUE(runs[1].italic);
                }
                // With "b}" as the tail, leaving out the block's own brace would not leave it
                // open, because the tail's brace would close it.
                if (after.find('}') != std::string::npos) continue;
                const std::string open = before + "{\\i1" + comment + after;
                const Document unclosed = Parse(open);
                ASSERT_EQ(unclosed.cues.size(), 1u);
                // The whole source comes back as one run, the opening brace and \i1 included, so
                // no tag was applied.
                EXPECT_EQ(RunTexts(unclosed, unclosed.cues[0]), std::vector<std::string>{open});
            }
        }
    }
}

// Input built to make a careless parser slow: it must stay about linear.
TEST(SsaTagsTest, HostileTextStaysLinear) {
    struct Row {
        const char* name;
        std::string text;
    };
    // The block opened by the first brace ends at the first closing one, right after the "a"; the
    // other 9,999 closing braces are plain text.
    std::string braces(10000, '{');
    braces += "a";
    braces += std::string(10000, '}');
    std::string drawing = "{\\p1}m 0 0 l";
    for (int i = 0; i < 1000000; ++i) drawing += " 1 2";
    // The list of \t is never closed, so a reader that searched for a partner from each
    // parenthesis anew would do work that grows with the square of their number.
    std::string parens = "{\\t(" + std::string(100000, '(') + "}a";
    std::string tags = "{";
    for (int i = 0; i < 100000; ++i) tags += "\\t(\\fs5)";
    tags += "}a";
    const Row rows[] = {{"10,000 nested braces", braces},
                        {"a drawing of a million points", drawing},
                        {"100,000 open parentheses", parens},
                        {"100,000 animations", tags}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Document doc = Parse(row.text);
        // No clock is read: the checks bound what the document keeps, and work that grows too fast
        // shows only as a test that takes very long. A text may also leave no cue at all, so
        // nothing here indexes cues.
        EXPECT_LE(doc.cues.size(), 1u);
        EXPECT_LE(doc.issues.size(), kMaxIssues + 1);
        EXPECT_LE(doc.pathPoints.size(), kMaxPathPoints);
    }
}

}  // namespace
}  // namespace subtitles
