/*
 * Checks what a cue looks like at a given moment: its position, fade, clip and the style of each
 * run. Script wraps an override text in a one-event script and parses it, EvaluateCue computes the
 * values for an absolute time, and the row's own check inspects them. One result object serves all
 * rows, so an evaluation must replace whatever the previous cue left there. The last test shows
 * that repeated evaluation keeps the storage of the runs.
 */
#include "subtitles/evaluation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "subtitles/ssa_parser.h"

namespace subtitles {
namespace {

// One event from 0:00:01.00 to 0:00:05.00 (4 s) in a 640x480 script whose
// Default style is Arial 40, white, secondary red, border 2, shadow 1.
Document Script(const std::string& text) {
    // Colours are written as alpha, blue, green, red with 0 as opaque, so 000000FF is opaque red.
    // The event's own margins are 0, which lets the style's 10, 20 and 30 apply.
    const std::string script =
        "[Script Info]\nScriptType: v4.00+\nPlayResX: 640\nPlayResY: 480\n\n"
        "[V4+ Styles]\nFormat: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, "
        "OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, "
        "Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n"
        "Style: Default,Arial,40,&H00FFFFFF,&H000000FF,&H00000000,&H80000000,0,0,0,0,100,100,0,"
        "0,1,2,1,2,10,20,30,1\n\n"
        "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, "
        "Text\nDialogue: 0,0:00:01.00,0:00:05.00,Default,,0,0,0,," +
        text + "\n";
    Document doc;
    // Problems in the text are collected in the document, not returned; the caller checks that
    // there are none.
    ParseSubStationAlpha(script, doc);
    return doc;
}

TEST(EvaluationTest, ScriptAndTimeGiveTheValues) {
    using Check = std::function<void(const EvaluatedCue&)>;
    struct Row {
        const char* name;
        std::string text;
        std::int64_t at;  // absolute: the cue starts at 1000
        Check check;
    };
    // Times inside the tags count from the cue's start, so 1000 is subtracted from a row's time
    // first. Progress of a \t is the elapsed share raised to the acceleration: half way with 2
    // gives 0.25, so a scale going from 1 to 2 is at 1.25. Without times the span is the whole
    // 4000 ms: at 1000 ms an acceleration of 0.5 gives 0.25^0.5 = 0.5, half of \blur4.
    const Row rows[] = {
        {"static values pass through", "{\\an7\\pos(10,20)\\fscx150\\frz30}a", 3000,
         [](const EvaluatedCue& e) {
             EXPECT_EQ(e.alignment, 7);
             EXPECT_EQ(e.position, (Point{10, 20}));
             EXPECT_EQ(e.runs[0].scaleX, 1.5);
             EXPECT_EQ(e.runs[0].rotZ, 30);
             EXPECT_EQ(e.runs[0].borderX, 2);
             EXPECT_EQ(e.margins, (Margins{10, 20, 30}));
             EXPECT_EQ(e.fade, 1);
             EXPECT_FALSE(e.animated);
         }},
        {"\\move over the whole cue, a quarter in", "{\\move(0,0,400,200)}a", 2000,
         [](const EvaluatedCue& e) {
             // 1000 of 4000 ms have passed, so a quarter of 400 and of 200.
             EXPECT_EQ(e.position, (Point{100, 50}));
             EXPECT_TRUE(e.animated);
         }},
        {"\\move with times: still before t1", "{\\move(0,0,400,200,1000,3000)}a", 1500,
         [](const EvaluatedCue& e) {
             // 500 ms into the cue, before t1 at 1000, the start point holds.
             EXPECT_EQ(e.position, (Point{0, 0}));
         }},
        {"\\move with times: halfway", "{\\move(0,0,400,200,1000,3000)}a", 3000,
         [](const EvaluatedCue& e) {
             // 2000 ms into the cue is the middle of 1000 to 3000.
             EXPECT_EQ(e.position, (Point{200, 100}));
         }},
        {"\\move with times: after t2 it stays", "{\\move(0,0,400,200,1000,3000)}a", 4500,
         [](const EvaluatedCue& e) {
             EXPECT_EQ(e.position, (Point{400, 200}));
             // The cue is still shown, but its move is over: the flag tells whether values are
             // changing, not whether a moving tag is present.
             EXPECT_FALSE(e.animated);
         }},
        {"\\fad in, halfway", "{\\fad(1000,2000)}a", 1500,
         [](const EvaluatedCue& e) { EXPECT_DOUBLE_EQ(e.fade, 0.5); }},
        {"\\fad out, a quarter left", "{\\fad(1000,2000)}a", 4500,
         [](const EvaluatedCue& e) { EXPECT_DOUBLE_EQ(e.fade, 0.25); }},
        {"\\fade: a1 before t1", "{\\fade(255,0,128,500,1000,2000,3000)}a", 1200,
         [](const EvaluatedCue& e) { EXPECT_DOUBLE_EQ(e.fade, 0); }},
        {"\\fade: between t1 and t2", "{\\fade(255,0,128,500,1000,2000,3000)}a", 1750,
         [](const EvaluatedCue& e) {
             // The alphas in \fade mean transparency, so 255 gives fade 0. At 750 ms, midway
             // between 500 and 1000, alpha is about 127.5; the tolerance leaves room for rounding
             // it to a whole number.
             EXPECT_NEAR(e.fade, 0.5, 0.01);
             EXPECT_TRUE(e.animated);
         }},
        {"\\fade: a2 held", "{\\fade(255,0,128,500,1000,2000,3000)}a", 2500,
         [](const EvaluatedCue& e) {
             EXPECT_DOUBLE_EQ(e.fade, 1);
             // False although the change to a3 is still to come, 500 ms later. A future change
             // does not count until it is about to begin.
             EXPECT_FALSE(e.animated);
         }},
        {"\\fade: a3 after t4", "{\\fade(255,0,128,500,1000,2000,3000)}a", 4500,
         [](const EvaluatedCue& e) { EXPECT_NEAR(e.fade, 127.0 / 255, 1e-9); }},
        {"\\t linear, halfway", "{\\t(0,2000,\\fs80\\bord6\\frz90\\1c&H0000FF&)}a", 2000,
         [](const EvaluatedCue& e) {
             const EvaluatedRun& r = e.runs[0];
             // Half of the way from the style's values: 40 to 80, 2 to 6 and 0 to 90. White to red
             // leaves red at 255 and takes green and blue to 127.5, rounded to 128.
             EXPECT_DOUBLE_EQ(r.fontSize, 60);
             EXPECT_DOUBLE_EQ(r.borderX, 4);
             EXPECT_DOUBLE_EQ(r.rotZ, 45);
             EXPECT_EQ(r.primary, (Colour{255, 128, 128, 255}));
             EXPECT_TRUE(e.animated);
         }},
        {"\\t with acceleration 2: a quarter of the way at half time", "{\\t(0,2000,2,\\fscx200)}a",
         2000, [](const EvaluatedCue& e) { EXPECT_DOUBLE_EQ(e.runs[0].scaleX, 1.25); }},
        {"\\t without times spans the cue", "{\\t(\\alpha&HFF&)}a", 3000,
         [](const EvaluatedCue& e) { EXPECT_EQ(e.runs[0].primary.a, 128); }},
        {"\\t with only an acceleration", "{\\t(0.5,\\blur4)}a", 2000,
         [](const EvaluatedCue& e) { EXPECT_DOUBLE_EQ(e.runs[0].blur, 2); }},
        {"\\t not begun yet", "{\\t(2000,3000,\\fs80)}a", 2999,
         [](const EvaluatedCue& e) {
             // 1999 ms into the cue, one short of t1, so the style's size is still untouched.
             EXPECT_EQ(e.runs[0].fontSize, 40);
             EXPECT_TRUE(e.animated);  // it starts at the next millisecond
         }},
        {"two \\t of one value apply in order", "{\\t(0,1000,\\fs80)\\t(1000,2000,\\fs20)}a", 2500,
         [](const EvaluatedCue& e) { EXPECT_DOUBLE_EQ(e.runs[0].fontSize, 50); }},
        // libass applies the tags in order at each time: a static tag after a \t
        // of the same value holds it, and a later \t moves on from there.
        {"a static tag after a \\t of it holds",
         "{\\t(0,2000,\\fs80\\1c&H0000FF&)\\fs20\\1c&H00FF00&}a", 2000,
         [](const EvaluatedCue& e) {
             EXPECT_EQ(e.runs[0].fontSize, 20);
             EXPECT_EQ(e.runs[0].primary, (Colour{0, 255, 0, 255}));
         }},
        {"a hold reaches the text of later blocks", "{\\t(0,2000,\\fs80)}a{\\fs20}b{\\fs30}c", 4000,
         [](const EvaluatedCue& e) {
             ASSERT_EQ(e.runs.size(), 3u);
             // 3000 ms into the cue the \t has ended, so this run has its full target, while the
             // later blocks replace that size for their own text.
             EXPECT_EQ(e.runs[0].fontSize, 80);
             EXPECT_EQ(e.runs[1].fontSize, 20);
             EXPECT_EQ(e.runs[2].fontSize, 30);
         }},
        {"the last of two static tags holds", "{\\t(0,2000,\\bord8)\\bord1\\bord3}a", 4000,
         [](const EvaluatedCue& e) {
             // \bord sets the border of both axes, hence the check of each.
             EXPECT_EQ(e.runs[0].borderX, 3);
             EXPECT_EQ(e.runs[0].borderY, 3);
         }},
        {"a \\t after the hold moves from it", "{\\t(0,2000,\\fs80)\\fs20\\t(0,2000,\\fs60)}a",
         2000, [](const EvaluatedCue& e) { EXPECT_DOUBLE_EQ(e.runs[0].fontSize, 40); }},
        {"a static tag before the \\t is its start", "{\\fs20\\t(0,2000,\\fs60)}a", 2000,
         [](const EvaluatedCue& e) { EXPECT_DOUBLE_EQ(e.runs[0].fontSize, 40); }},
        {"\\t applies to the text after it only", "a{\\t(0,1000,\\fscy50)}b", 3000,
         [](const EvaluatedCue& e) {
             // This run was made before the tag and keeps the style's scale.
             EXPECT_EQ(e.runs[0].scaleY, 1);
             EXPECT_DOUBLE_EQ(e.runs[1].scaleY, 0.5);
         }},
        {"\\t of a rectangle clip", "{\\clip(0,0,100,100)\\t(0,2000,\\clip(100,100,300,300))}a",
         2000,
         [](const EvaluatedCue& e) {
             EXPECT_EQ(e.clip.kind, ClipKind::Rectangle);
             // Each edge moves by itself: half way, left goes from 0 to 50 and bottom from 100 to
             // 200.
             EXPECT_DOUBLE_EQ(e.clip.left, 50);
             EXPECT_DOUBLE_EQ(e.clip.bottom, 200);
         }},
        {"a clip rectangle written backwards is ordered", "{\\iclip(300,200,100,50)}a", 2000,
         [](const EvaluatedCue& e) {
             EXPECT_TRUE(e.clip.inverse);
             // The corners are sorted per axis: 300 and 100 become left 100 and right 300, 200 and
             // 50 become top 50 and bottom 200. Code that uses the clip can rely on left not
             // exceeding right.
             EXPECT_EQ(e.clip.left, 100);
             EXPECT_EQ(e.clip.top, 50);
             EXPECT_EQ(e.clip.right, 300);
             EXPECT_EQ(e.clip.bottom, 200);
         }},
        {"a vector clip, scale 2", "{\\clip(2,m 0 0 l 200 0 200 200)}a", 2000,
         [](const EvaluatedCue& e) {
             ASSERT_EQ(e.clip.kind, ClipKind::Path);
             ASSERT_EQ(e.clip.path.commands.size(), 2u);
             const PathCommand line = e.clip.path.commands[1];
             // The second point of the line command, 200,200 in the text, halved by scale 2.
             // Points are reached through the command's first index, as the move's point comes
             // before them.
             EXPECT_EQ(e.clip.path.points[line.first + 1], (Point{100, 100}));
         }},
        {"karaoke at 0.8 s: \\k done, \\kf halfway, \\ko not yet", "{\\k50}Ka{\\kf60}ra{\\ko40}o",
         1800,
         [](const EvaluatedCue& e) {
             // Durations are in hundredths of a second and follow each other: \k50 covers 0 to 500
             // ms, \kf60 500 to 1100 and \ko40 1100 to 1500. At 800 ms the sweep is at (800 - 500)
             // / 600 = 0.5.
             ASSERT_EQ(e.runs.size(), 3u);
             EXPECT_EQ(e.runs[0].karaoke.kind, KaraokeKind::Switch);
             EXPECT_EQ(e.runs[0].karaoke.fill, 1);
             EXPECT_EQ(e.runs[1].karaoke.kind, KaraokeKind::Sweep);
             EXPECT_EQ(e.runs[1].karaoke.startMs, 500);
             EXPECT_EQ(e.runs[1].karaoke.durationMs, 600);
             EXPECT_DOUBLE_EQ(e.runs[1].karaoke.fill, 0.5);
             EXPECT_EQ(e.runs[2].karaoke.kind, KaraokeKind::Outline);
             EXPECT_EQ(e.runs[2].karaoke.fill, 0);
             EXPECT_TRUE(e.animated);
         }},
        {"a \\k syllable turns at its start", "{\\k100}a{\\k100}b", 2000,
         [](const EvaluatedCue& e) {
             // The second syllable starts at exactly 1000 ms, and a \k fill jumps to 1 there
             // instead of growing over its duration.
             EXPECT_EQ(e.runs[1].karaoke.fill, 1);
             EXPECT_EQ(e.runs[1].secondary, (Colour{255, 0, 0, 255}));
         }},
        {"\\org and the text's run view", "{\\org(320,240)\\fry20}x", 2000,
         [](const EvaluatedCue& e) {
             EXPECT_EQ(e.origin, (Point{320, 240}));
             EXPECT_EQ(e.runs[0].rotY, 20);
             EXPECT_EQ(e.runs[0].text, u"x");
             EXPECT_EQ(e.runs[0].fontName, u"Arial");
         }},
        {"a drawing run carries its path", "{\\p1}m 0 0 l 10 0 10 10{\\p0}", 2000,
         [](const EvaluatedCue& e) {
             // The closing \p0 has no text after it and must not leave an empty run.
             ASSERT_EQ(e.runs.size(), 1u);
             EXPECT_EQ(e.runs[0].drawingScale, 1);
             EXPECT_EQ(e.runs[0].drawing.commands.size(), 2u);
         }},
        {"times before the cue are its start", "{\\move(0,0,400,200)}a", 0,
         [](const EvaluatedCue& e) {
             // Time 0 lies 1000 ms before the cue; without clamping, the move would be
             // extrapolated to a negative position.
             EXPECT_EQ(e.position, (Point{0, 0}));
         }},
        {"times after the cue are its end", "{\\move(0,0,400,200)}a", 99000,
         [](const EvaluatedCue& e) {
             EXPECT_EQ(e.position, (Point{400, 200}));
         }},
        // However far: the distance from the start must not overflow.
        {"the earliest time is the cue's start", "{\\move(0,0,400,200)}a",
         std::numeric_limits<std::int64_t>::min(),
         [](const EvaluatedCue& e) {
             // Subtracting the cue's start of 1000 from the smallest 64-bit value would overflow,
             // which is undefined for signed integers.
             EXPECT_EQ(e.position, (Point{0, 0}));
         }},
        {"the latest time is its end", "{\\move(0,0,400,200)}a",
         std::numeric_limits<std::int64_t>::max(),
         [](const EvaluatedCue& e) {
             EXPECT_EQ(e.position, (Point{400, 200}));
         }},
        {"\\q and breaks", "{\\q2}a\\Nb", 2000,
         [](const EvaluatedCue& e) {
             EXPECT_EQ(e.wrapStyle, 2);
             ASSERT_EQ(e.runs.size(), 2u);
             // A break is stored on the run that follows it, so the first run has none and \N adds
             // no run of its own.
             EXPECT_FALSE(e.runs[0].breakBefore);
             EXPECT_TRUE(e.runs[1].breakBefore);
         }},
    };
    EvaluatedCue out;  // reused, as the renderer does
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Document doc = Script(row.text);
        ASSERT_EQ(doc.cues.size(), 1u);
        // The message is evaluated when the check fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(doc.issues.empty()) << doc.issues.front().message;
        EvaluateCue(doc, 0, row.at, out);
        EXPECT_EQ(out.cue, 0u);
        row.check(out);
    }
}

// The first evaluation may allocate; the later ones must fit into what it left. Equal capacity
// alone would not rule out a new buffer, so the address is compared too.
TEST(EvaluationTest, AWarmResultDoesNotGrow) {
    const Document doc = Script("{\\k10}a{\\k10}b{\\k10}c\\Nd");
    EvaluatedCue out;
    EvaluateCue(doc, 0, 1000, out);
    const std::size_t capacity = out.runs.capacity();
    const EvaluatedRun* data = out.runs.data();
    // Steps of 7 ms from the cue's start to just before its end pass through all three 100 ms
    // syllables and the still time after them.
    for (std::int64_t t = 1000; t < 5000; t += 7) EvaluateCue(doc, 0, t, out);
    EXPECT_EQ(out.runs.capacity(), capacity);
    EXPECT_EQ(out.runs.data(), data);
    // Still a, b, c and d after hundreds of evaluations: the runs are rebuilt, not added to.
    EXPECT_EQ(out.runs.size(), 4u);
}

}  // namespace
}  // namespace subtitles
