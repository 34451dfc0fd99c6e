// The renderer over evaluated values: what the model's tags turn into on screen.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fonts.h"
#include "pictures.h"
#include "render/colour_matrix.h"
#include "render/renderer.h"
#include "tests/native/frames/simd_levels.h"

namespace {

using render_test::Alpha;
using render_test::Blue;
using render_test::Green;
using render_test::InkOf;
using render_test::PixelAt;
using render_test::Red;
using subtitles::EvaluatedCue;
using subtitles::EvaluatedRun;

// Used as both the script's resolution and the frame's size, so one script unit is one pixel and
// the positions in these tests need no scaling.
constexpr int kWidth = 640, kHeight = 360;

subtitles::Document Script() {
    subtitles::Document d;
    d.format = subtitles::SubtitleFormat::AdvancedSubStationAlpha;
    d.playResX = kWidth;
    d.playResY = kHeight;
    d.scaledBorderAndShadow = true;
    return d;
}

// White text, no border or shadow, centred at (320, 180).
EvaluatedCue Centred(std::u16string_view text, double size = 60) {
    EvaluatedCue cue;
    // Alignment 5 puts the middle of the block on the position, so a change of size or a turn
    // leaves the ink centred near (320, 180).
    cue.alignment = 5;
    cue.position = subtitles::Point{320, 180};
    EvaluatedRun run;
    run.text = text;
    run.fontName = u"Tahoma";
    run.fontSize = size;
    // With these at zero the measured ink is the letters' fill alone; tests of borders and shadows
    // set them again.
    run.borderX = run.borderY = run.shadowX = run.shadowY = 0;
    cue.runs.push_back(run);
    return cue;
}

// Renders one cue into a fresh overlay. The renderer is static and so shared by the tests that
// draw through here; a test that needs one with no earlier state has to build its own.
frames::Overlay Draw(const EvaluatedCue& cue) {
    static render::Renderer renderer(render_test::WineFonts());
    frames::Overlay out;
    renderer.Render(Script(), std::span(&cue, 1), kWidth, kHeight, out);
    return out;
}

TEST(EvaluatedCue, ScaleRotationAndShearChangeTheInksShape) {
    // The baseline for the ratios below. Threshold 128 counts pixels more than about half covered,
    // so faint antialiased edges don't widen the box.
    const render_test::Ink plain = InkOf(Draw(Centred(u"IIIIIIII")), 128);
    struct Row {
        const char* name;
        void (*change)(EvaluatedRun&);
        // Two widths are markers, not ratios: -1 means that width and height change places, and 0
        // means that the width grows by the spacing, in which case the height isn't checked.
        double width, height;  // expected, as multiples of the plain ink's
        double tolerance;
    };
    // The tilted rows expect the cosine of the angle: cos 80° is about 0.17, so a line turned
    // about the x axis keeps 17% of its height.
    const Row rows[] = {
        {"fscx200", [](EvaluatedRun& r) { r.scaleX = 2; }, 2, 1, 0.08},
        {"fscy50", [](EvaluatedRun& r) { r.scaleY = 0.5; }, 1, 0.5, 0.08},
        {"frz90 stands the line up", [](EvaluatedRun& r) { r.rotZ = 90; }, -1, -1, 0.08},
        {"frx80 squashes it", [](EvaluatedRun& r) { r.rotX = 80; }, 1, 0.17, 0.08},
        // The near side grows: libass's viewer is close (312.5 pixels).
        {"fry80 narrows it", [](EvaluatedRun& r) { r.rotY = 80; }, 0.17, 1.3, 0.12},
        {"fsp10 spreads the letters", [](EvaluatedRun& r) { r.spacing = 10; }, 0, 1, 0.08},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EvaluatedCue cue = Centred(u"IIIIIIII");
        row.change(cue.runs[0]);
        const render_test::Ink ink = InkOf(Draw(cue), 128);
        // An empty Ink holds its starting bounds, so measurements taken from it would mean
        // nothing; the test stops here instead.
        ASSERT_FALSE(ink.Empty());
        // The spacing row needs this much tolerance: 10 pixels after the last letter make the
        // block wider on the right, which shifts the ink 5 pixels left of 320.
        EXPECT_NEAR(ink.CentreX(), 320, 6);  // \fsp adds room after the last letter too
        EXPECT_NEAR(ink.CentreY(), plain.CentreY(), plain.Height() * 0.3);
        if (row.width < 0) {
            // Swapped sides.
            EXPECT_NEAR(ink.Width(), plain.Height(), plain.Height() * row.tolerance);
            EXPECT_NEAR(ink.Height(), plain.Width(), plain.Width() * row.tolerance);
        } else if (row.width == 0) {
            // Eight letters have seven gaps between them, so the ink widens by 70 pixels; the
            // eighth space lies beyond the last letter and adds no ink.
            EXPECT_NEAR(ink.Width(), plain.Width() + 7 * 10, 3);
        } else {
            EXPECT_NEAR(ink.Width(), plain.Width() * row.width, plain.Width() * row.tolerance);
            EXPECT_NEAR(ink.Height(), plain.Height() * row.height, plain.Height() * row.tolerance);
        }
    }
    // \fax slants: the bottom row of ink lies right of the top row's, the
    // block's top staying in place (as libass draws it).
    EvaluatedCue slanted = Centred(u"I");
    slanted.runs[0].shearX = 0.5;
    const frames::Overlay o = Draw(slanted);
    const render_test::Ink ink = InkOf(o, 128);
    // Mean x of the pixels more than half covered in one row. A row without such a pixel gives
    // 0/0, a NaN that fails the comparison below, so the rows passed in must hold ink.
    auto rowCentre = [&](int y) {
        double sum = 0, n = 0;
        for (int x = ink.left; x < ink.right; ++x)
            if (Alpha(PixelAt(o, x, y)) > 128) sum += x, ++n;
        return sum / n;
    };
    // The rows one in from each end avoid partly covered edges. As bottom is exclusive they lie
    // Height() - 3 apart, and a shear of 0.5 moves the ink half a pixel right for each row down:
    // 40 rows apart would give 20 pixels.
    EXPECT_NEAR(rowCentre(ink.bottom - 2) - rowCentre(ink.top + 1), 0.5 * (ink.Height() - 3), 3);
    // With the top fixed, the slant pushes the rest of the letter to the right, so the ink can't
    // stay centred on 320. A shear about the block's middle would fail here.
    EXPECT_GT(ink.CentreX(), 320 + 10);
}

TEST(EvaluatedCue, OriginMovesTheTurnsCentre) {
    EvaluatedCue cue = Centred(u"I");
    // Half a turn is used because it maps a point to 2 * origin - point, which can be checked from
    // the ink's centre without a sine or cosine.
    cue.runs[0].rotZ = 180;
    cue.origin = subtitles::Point{320, 230};  // 50 below the text: it ends up 100 lower
    const render_test::Ink turned = InkOf(Draw(cue), 128);
    const render_test::Ink plain = InkOf(Draw(Centred(u"I")), 128);
    // Half a turn about (320, 230) mirrors the ink's centre through that point.
    EXPECT_NEAR(turned.CentreY(), 2 * 230 - plain.CentreY(), 1.5);
    // The origin has the same x as the position, so the centre should stay near 320; a shift here
    // would mean that the turn used another x.
    EXPECT_NEAR(turned.CentreX(), 2 * 320 - plain.CentreX(), 1.5);
}

TEST(EvaluatedCue, KaraokeColoursTheSungPart) {
    struct Row {
        const char* name;
        subtitles::KaraokeKind kind;
        double fill;
        // Measured from the left edge of the letters, because the sung part grows from there.
        double primaryShare;  // of the ink's width in the primary colour
        bool border;
    };
    const Row rows[] = {
        {"\\kf half way", subtitles::KaraokeKind::Sweep, 0.5, 0.5, true},
        {"\\kf done", subtitles::KaraokeKind::Sweep, 1, 1, true},
        {"\\k not yet", subtitles::KaraokeKind::Switch, 0, 0, true},
        {"\\k started", subtitles::KaraokeKind::Switch, 1, 1, true},
        {"\\ko not yet: no border", subtitles::KaraokeKind::Outline, 0, 0, false},
        {"\\ko started", subtitles::KaraokeKind::Outline, 1, 1, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EvaluatedCue cue = Centred(u"IIIIIIIIIIII");
        EvaluatedRun& run = cue.runs[0];
        // The three colours can be told apart by channel: the sung fill has green, the unsung fill
        // has blue, and the outline has red without green. Changing one of them means changing the
        // filters below.
        run.primary = {255, 255, 0, 255};  // yellow once sung
        run.secondary = {0, 0, 255, 255};  // blue before
        run.outline = {255, 0, 0, 255};
        run.borderX = run.borderY = 3;
        run.karaoke.kind = row.kind;
        run.karaoke.fill = row.fill;
        const frames::Overlay o = Draw(cue);
        // The letters in either state, leaving the red border out, so that the border's 3 pixels
        // don't enter the share.
        const render_test::Ink all =
            InkOf(o, 200, [](std::uint32_t p) { return Green(p) > 200 || Blue(p) > 200; });
        const render_test::Ink sung = InkOf(o, 200, [](std::uint32_t p) { return Green(p) > 200; });
        // Yellow is also high in red, so low green is needed to keep sung letters from counting as
        // border.
        const render_test::Ink red =
            InkOf(o, 200, [](std::uint32_t p) { return Red(p) > 200 && Green(p) < 60; });
        ASSERT_FALSE(all.Empty());
        // An empty Ink has a large negative right edge, so the unsung case is set to 0 instead of
        // being computed. At a fill of 0.5 the yellow should end near the middle of the letters.
        const double share = sung.Empty() ? 0 : double(sung.right - all.left) / all.Width();
        EXPECT_NEAR(share, row.primaryShare, 0.08);
        // Of these rows, only the outline kind at fill 0 lacks a border; the switch kind at fill 0
        // shows one around its unsung letters.
        EXPECT_EQ(!red.Empty(), row.border);
    }
}

TEST(EvaluatedCue, ClipsKeepOrCutTheInk) {
    // Threshold 0 counts each touched pixel, so the uncut edges can be compared closely with those
    // of the clipped pictures.
    const render_test::Ink plain = InkOf(Draw(Centred(u"IIIIIIIIIIII")), 0);
    struct Row {
        const char* name;
        subtitles::ClipKind kind;
        bool inverse;
        int left, right;  // expected ink columns
    };
    const Row rows[] = {
        {"rectangle keeps the right half", subtitles::ClipKind::Rectangle, false, 320, plain.right},
        {"inverse rectangle keeps the left half", subtitles::ClipKind::Rectangle, true, plain.left,
         320},
        {"vector clip keeps the right half", subtitles::ClipKind::Path, false, 320, plain.right},
    };
    subtitles::Path half;
    // Each command names a verb, the index of its first point and how many points it takes: Move
    // takes point 0, Line takes points 1 to 3. No command returns to the start; the filled area is
    // still the full rectangle.
    half.commands = {{subtitles::PathVerb::Move, 0, 1}, {subtitles::PathVerb::Line, 1, 3}};
    half.points = {{320, 0}, {640, 0}, {640, 360}, {320, 360}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EvaluatedCue cue = Centred(u"IIIIIIIIIIII");
        // The rectangle and the path are both set in each row and describe the same right half, so
        // the kind alone decides which one cuts the text.
        cue.clip.kind = row.kind;
        cue.clip.inverse = row.inverse;
        cue.clip.left = 320;
        cue.clip.top = 0;
        cue.clip.right = 640;
        cue.clip.bottom = 360;
        cue.clip.path = half.view();
        const render_test::Ink ink = InkOf(Draw(cue), 0);
        EXPECT_NEAR(ink.left, row.left, 2);
        EXPECT_NEAR(ink.right, row.right, 2);
    }
}

TEST(EvaluatedCue, DrawingsFillTheirPathAtTheAnchor) {
    EvaluatedCue cue = Centred(u"");
    // Alignment 7 puts the block's top left corner on the position, so the path's (0, 0) lands on
    // (100, 50).
    cue.alignment = 7;
    cue.position = subtitles::Point{100, 50};
    subtitles::Path square;
    square.commands = {{subtitles::PathVerb::Move, 0, 1}, {subtitles::PathVerb::Line, 1, 3}};
    square.points = {{0, 0}, {80, 0}, {80, 40}, {0, 40}};
    cue.runs[0].drawingScale = 1;
    cue.runs[0].drawing = square.view();
    cue.runs[0].primary = {0, 255, 0, 255};
    const frames::Overlay o = Draw(cue);
    const render_test::Ink ink = InkOf(o, 128);
    // Exact comparison works because the edges lie on whole pixels, which leaves no partly covered
    // columns or rows.
    EXPECT_EQ(ink.left, 100);
    EXPECT_EQ(ink.top, 50);
    EXPECT_EQ(ink.Width(), 80);
    EXPECT_EQ(ink.Height(), 40);
    // The middle of the square, (100 + 40, 50 + 20). Pixels hold alpha, red, green and blue from
    // the high byte down, so opaque green is 0xFF00FF00.
    EXPECT_EQ(PixelAt(o, 140, 70), 0xFF00FF00u);
    // Drawn away from its own origin: the points keep their offset from the
    // block, and the block is as big as their box (as libass places them).
    square.points = {{50, 20}, {130, 20}, {130, 60}, {50, 60}};
    cue.runs[0].drawing = square.view();
    const render_test::Ink moved = InkOf(Draw(cue), 128);
    // The points' own offset of (50, 20) is added to the position: 100 + 50 = 150 and 50 + 20 =
    // 70.
    EXPECT_EQ(moved.left, 150);
    EXPECT_EQ(moved.top, 70);
    // Alignment 3 puts the block's bottom right corner on the position. An 80x40 block ending at
    // (500, 300) starts at (420, 260), and the offset of (50, 20) then carries the ink to (550,
    // 320), past the anchor.
    cue.alignment = 3;
    cue.position = subtitles::Point{500, 300};
    const render_test::Ink corner = InkOf(Draw(cue), 128);
    EXPECT_EQ(corner.right, 550);
    EXPECT_EQ(corner.bottom, 320);
}

// The longest run of inked pixels in any row, and that row.
struct Stroke {
    int length = 0;
    // In frame coordinates, so it compares directly with the edges of an Ink.
    int y = 0;
};
// Counts pixels above half alpha along each row, starting again at a gap and at each new row. An
// overlay with no such pixels gives a length of 0.
Stroke LongestStroke(const frames::Overlay& o) {
    Stroke best;
    for (int y = 0; y < o.height; ++y) {
        int run = 0;
        for (int x = 0; x < o.width; ++x) {
            run = Alpha(o.pixels[static_cast<std::size_t>(y) * o.width + x]) > 128 ? run + 1 : 0;
            // The strict comparison keeps the first of equally long runs, so for a rule several
            // pixels thick y is its top row.
            if (run > best.length) best = {run, o.top + y};
        }
    }
    return best;
}

TEST(EvaluatedCue, UnderlineAndStrikeOutRunAcrossTheSpaces) {
    // "i  i  i" has no ink joining the letters; a rule does, below them or through them.
    auto draw = [](bool underline, bool strikeOut) {
        EvaluatedCue cue = Centred(u"i  i  i  i", 40);
        cue.runs[0].underline = underline;
        cue.runs[0].strikeOut = strikeOut;
        return Draw(cue);
    };
    const frames::Overlay plain = draw(false, false);
    const render_test::Ink letters = InkOf(plain);
    // Shows that the letters alone can't pass for a rule, without which the length checks below
    // would prove nothing.
    EXPECT_LT(LongestStroke(plain).length, letters.Width() / 4);
    const Stroke under = LongestStroke(draw(true, false));
    const Stroke strike = LongestStroke(draw(false, true));
    EXPECT_GT(under.length, letters.Width() * 9 / 10);
    EXPECT_GT(strike.length, letters.Width() * 9 / 10);
    // bottom is exclusive, so this lets the rule begin at the last but one row of the letters at
    // the highest.
    EXPECT_GE(under.y, letters.bottom - 2);
    EXPECT_GT(strike.y, letters.top);
    EXPECT_LT(strike.y, letters.bottom);
}

TEST(EvaluatedCue, RunsOfOneLineKeepTheirColoursInReadingOrder) {
    EvaluatedCue cue = Centred(u"red ", 40);
    // Copied before the colours are set, so the second run shares the font and size, and the
    // differences are those assigned below.
    EvaluatedRun blue = cue.runs[0];
    cue.runs[0].primary = {255, 0, 0, 255};
    blue.text = u"blue";
    blue.primary = {0, 0, 255, 255};
    blue.weight = 700;
    blue.outline = {0, 255, 0, 255};
    blue.borderX = blue.borderY = 2;
    cue.runs.push_back(blue);
    const frames::Overlay o = Draw(cue);
    const render_test::Ink red =
        InkOf(o, 200, [](std::uint32_t p) { return Red(p) > 200 && Blue(p) < 40; });
    const render_test::Ink bl =
        InkOf(o, 200, [](std::uint32_t p) { return Blue(p) > 200 && Red(p) < 40; });
    const render_test::Ink green =
        InkOf(o, 200, [](std::uint32_t p) { return Green(p) > 200 && Red(p) < 40; });
    ASSERT_FALSE(red.Empty());
    ASSERT_FALSE(bl.Empty());
    EXPECT_LT(red.right, bl.left);          // with the space between
    // None of the letters in the two words descends below the baseline, so the bottoms of their
    // inks can stand in for it.
    EXPECT_NEAR(red.bottom, bl.bottom, 2);  // on one baseline
    EXPECT_NEAR(InkOf(o).CentreX(), 320, 4);
    // Only the second run has a border.
    EXPECT_GE(green.left, bl.left - 3);
}

TEST(EvaluatedCue, TextWithoutSpacesWrapsBetweenIdeographs) {
    // Whether or not a face here has the glyphs, each character takes its width.
    std::u16string text;
    // Steps of 7 give forty different ideographs, from U+4E00 to U+4F11, with no space among them
    // to break at.
    for (int i = 0; i < 40; ++i) text += static_cast<char16_t>(0x4E00 + i * 7);
    EvaluatedCue cue = Centred(text, 30);
    // Without a position the margins place the cue, leaving 640 - 16 - 16 = 608 pixels for a line.
    cue.position.reset();
    cue.alignment = 2;
    cue.margins = {16, 16, 10};
    const render_test::Ink ink = InkOf(Draw(cue));
    EXPECT_GE(ink.left, 16 - 2);
    EXPECT_LE(ink.right, kWidth - 16 + 2);
    EXPECT_GT(ink.Height(), 35);  // more than one line of 30
}

TEST(EvaluatedCue, ShadowsMoveByFractionsOfAPixel) {
    // An 80x40 square at (100, 50) with its shadow 2.5 pixels right: the
    // shadow's last column is half covered.
    EvaluatedCue cue = Centred(u"");
    cue.alignment = 7;
    cue.position = subtitles::Point{100, 50};
    subtitles::Path square;
    square.commands = {{subtitles::PathVerb::Move, 0, 1}, {subtitles::PathVerb::Line, 1, 3}};
    square.points = {{0, 0}, {80, 0}, {80, 40}, {0, 40}};
    cue.runs[0].drawingScale = 1;
    cue.runs[0].drawing = square.view();
    cue.runs[0].back = {0, 0, 255, 255};
    // The shadow spans x from 102.5 to 182.5: column 181 is fully blue, column 182 is half covered
    // with alpha near 128, and column 183 is untouched.
    cue.runs[0].shadowX = 2.5;
    const frames::Overlay o = Draw(cue);
    EXPECT_EQ(PixelAt(o, 181, 70), 0xFF0000FFu);
    EXPECT_NEAR(Alpha(PixelAt(o, 182, 70)), 128, 2);
    EXPECT_EQ(Alpha(PixelAt(o, 183, 70)), 0u);
    EXPECT_EQ(PixelAt(o, 179, 70), 0xFFFFFFFFu);  // the square itself over its shadow
}

TEST(EvaluatedCue, BlursSoftenEdgesAndKeepTheInk) {
    const render_test::Ink plain = InkOf(Draw(Centred(u"I", 100)), 0);
    // One blur at a time, with the other at zero, so a failure points to the blur that caused it.
    for (const auto& [name, blur, be] :
         {std::tuple{"blur 3", 3.0, 0}, std::tuple{"be 2", 0.0, 2}}) {
        SCOPED_TRACE(name);
        EvaluatedCue cue = Centred(u"I", 100);
        cue.runs[0].blur = blur;
        cue.runs[0].be = be;
        const frames::Overlay o = Draw(cue);
        const render_test::Ink soft = InkOf(o, 0);
        EXPECT_LT(soft.left, plain.left);
        EXPECT_GT(soft.right, plain.right);
        // A blur spreads coverage over more pixels without changing its total, so the ink gets
        // wider while the sum stays about the same.
        EXPECT_NEAR(soft.sum, plain.sum, plain.sum * 0.05);
        EXPECT_NEAR(soft.CentreX(), plain.CentreX(), 1);
    }
}

TEST(EvaluatedCue, EverySimdLevelDrawsThePortablePicture) {
    // Through every stage with a vector loop: glyphs combined into runs,
    // borders, both blurs, painting; a drawing and perspective through the
    // direct scan conversion.
    subtitles::Path wave;
    wave.commands = {{subtitles::PathVerb::Move, 0, 1},
                     {subtitles::PathVerb::Bezier, 1, 3},
                     {subtitles::PathVerb::Line, 4, 2}};
    // Point 0 starts the path, 1 to 3 are the curve's two control points and its end, and 4 and 5
    // are the straight sides.
    wave.points = {{0, 0}, {40, -30}, {90, 30}, {130, 0}, {130, 50}, {0, 50}};
    struct Row {
        const char* name;
        void (*change)(EvaluatedCue&);
    };
    const Row rows[] = {
        {"turned, bordered, blurred",
         [](EvaluatedCue& c) {
             c.runs[0].rotZ = 23;
             c.runs[0].borderX = 2.5;
             c.runs[0].borderY = 1.5;
             c.runs[0].blur = 2.2;
             c.runs[0].shadowX = c.runs[0].shadowY = 2.5;
         }},
        {"edge blur and a sweep",
         [](EvaluatedCue& c) {
             c.runs[0].be = 3;
             c.runs[0].borderX = c.runs[0].borderY = 1;
             c.runs[0].karaoke.kind = subtitles::KaraokeKind::Sweep;
             c.runs[0].karaoke.fill = 0.4;
         }},
        {"perspective, small blur",
         [](EvaluatedCue& c) {
             c.runs[0].rotY = 35;
             c.runs[0].blur = 0.7;
             c.runs[0].borderX = c.runs[0].borderY = 3;
         }},
    };
    for (const bool drawing : {false, true})
        for (const Row& row : rows) {
            SCOPED_TRACE(::testing::Message() << row.name << (drawing ? ", a drawing" : ""));
            EvaluatedCue cue = Centred(u"Quartz Wolf 97", 44);
            if (drawing) {
                cue.runs[0].drawingScale = 1;
                cue.runs[0].drawing = wave.view();
            }
            row.change(cue);
            auto draw = [&](frames::SimdLevel level) {
                // Must stay alive until the picture is drawn: the level is chosen for this scope,
                // and the renderer is made and used inside it.
                const frames::test_support::ScopedSimdLevel used(level);
                // A renderer shared between levels could hand back glyphs or bitmaps made at
                // another level, and the comparison would then pass without running the code under
                // test.
                render::Renderer renderer(render_test::WineFonts());  // nothing cached
                frames::Overlay out;
                renderer.Render(Script(), std::span(&cue, 1), kWidth, kHeight, out);
                return out;
            };
            const frames::Overlay expected = draw(frames::SimdLevel::Portable);
            // Two empty pictures would compare equal, so the reference has to contain something.
            ASSERT_GT(expected.width, 0);
            for (const frames::SimdLevel level : frames::test_support::VectorLevels()) {
                SCOPED_TRACE(frames::NameOf(level));
                const frames::Overlay got = draw(level);
                EXPECT_EQ(got.left, expected.left);
                EXPECT_EQ(got.top, expected.top);
                EXPECT_EQ(got.width, expected.width);
                // Equality is exact, with no rounding allowance: a vector loop has to give the
                // same bits as the portable one.
                EXPECT_EQ(got.pixels, expected.pixels);
            }
        }
}

TEST(EvaluatedCue, FadeAndAlphasMultiply) {
    EvaluatedCue cue = Centred(u"I", 100);
    cue.fade = 0.5;
    cue.runs[0].primary = {255, 255, 255, 128};
    const frames::Overlay o = Draw(cue);
    // The ink's alpha is about 64 here, so the threshold of 128 used in other tests would find
    // nothing.
    const render_test::Ink ink = InkOf(o, 0);
    // The centre of the letter lies inside its stem, where coverage is full, so the alpha is the
    // product alone: 128 * 0.5 = 64.
    EXPECT_NEAR(Alpha(PixelAt(o, int(ink.CentreX()), int(ink.CentreY()))), 64, 2);
    cue.fade = 0;
    // A fully faded cue leaves an empty overlay, not one filled with transparent pixels.
    EXPECT_TRUE(Draw(cue).empty());
}

TEST(ColourMatrix, ScriptColoursFollowTheirMatrixIntoTheFrames) {
    using subtitles::ColourMatrix;
    // An alpha other than 255 shows that the conversion carries it over unchanged.
    const subtitles::Colour orange{220, 128, 40, 200};
    // Same matrix, None, or no matrix named: as written.
    EXPECT_EQ(render::ForFrame(orange, ColourMatrix::Bt601Tv, frames::YuvMatrix::Bt601), orange);
    EXPECT_EQ(render::ForFrame(orange, ColourMatrix::None, frames::YuvMatrix::Bt709), orange);
    EXPECT_EQ(render::ForFrame(orange, ColourMatrix::Unspecified, frames::YuvMatrix::Bt709),
              orange);
    // A BT.601 script on a BT.709 frame: the frame's matrix gives back the
    // luma BT.601 gives the written colour.
    const subtitles::Colour c =
        render::ForFrame(orange, ColourMatrix::Bt601Tv, frames::YuvMatrix::Bt709);
    EXPECT_EQ(c.a, 200);
    EXPECT_NE(c, orange);
    const double y601 = 0.299 * 220 + 0.587 * 128 + 0.114 * 40;
    const double y709 = 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
    // The BT.601 luma of the written colour is about 145.5, while the BT.709 weights give it about
    // 141.2. Returning the colour unconverted would miss the 1.5 allowed, which leaves room for
    // rounding to whole channel values.
    EXPECT_NEAR(y709, y601, 1.5);
    // Greys are grey in every matrix.
    const subtitles::Colour grey{90, 90, 90, 255};
    // The luma weights of each matrix add up to 1 and a grey has no colour difference, so equal
    // channels come back equal.
    EXPECT_EQ(render::ForFrame(grey, ColourMatrix::Bt709Tv, frames::YuvMatrix::Bt601), grey);
}

}  // namespace
