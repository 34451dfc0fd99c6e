/*
 * The tests draw small hand-built subtitle documents and measure the picture that comes back. A
 * cue starts in MakeCue or PlainCue, is adjusted by the test, wrapped into a document by Script
 * and drawn by RenderAll, which returns the renderer's verdict beside the overlay. The checks then
 * read ink bounds, centres and single pixels, often comparing two renders that differ in one
 * setting. All draws share one renderer, so whatever it keeps from one test is still there in the
 * next.
 */
#include "render/renderer.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "fonts.h"
#include "pictures.h"
#include "tests/support/written_cues.h"

namespace {

using frames::Overlay;
using render_test::Alpha;
using render_test::Blue;
using render_test::Green;
using render_test::InkOf;
using render_test::PixelAt;
using render_test::Red;
using subtitles::Colour;
using Cue = subtitles::test_support::WrittenCue;
using Document = subtitles::test_support::WrittenDocument;
using subtitles::test_support::Build;

// Each string becomes a line of its own with a single run, so a test reaches the text's style
// through lines[i].runs[0]. The cue ends at 10000 ms, which the fade-out rows count back from.
Cue MakeCue(std::vector<std::u16string> lines, int alignment = 2) {
    Cue cue;
    cue.endMs = 10000;
    cue.alignment = alignment;
    for (std::u16string& text : lines) {
        subtitles::test_support::WrittenLine line;
        subtitles::test_support::WrittenRun run;
        run.text = std::move(text);
        run.fontName = u"Tahoma";
        line.runs.push_back(std::move(run));
        cue.lines.push_back(std::move(line));
    }
    return cue;
}

Cue PlainCue(std::vector<std::u16string> lines, Colour colour = {255, 255, 255, 255}) {
    Cue cue = MakeCue(std::move(lines));
    // With no border and no shadow, the measured ink is that of the letters alone.
    cue.outlineWidth = cue.shadowDepth = 0;
    for (auto& line : cue.lines)
        for (auto& run : line.runs) run.primary = colour;
    return cue;
}

// The default script size equals the 640x360 picture most tests draw, so one script unit is one
// pixel there and expected positions need no scaling.
Document Script(std::vector<Cue> cues, int resX = 640, int resY = 360) {
    Document d;
    d.format = subtitles::SubtitleFormat::AdvancedSubStationAlpha;
    d.playResX = resX;
    d.playResY = resY;
    d.cues = std::move(cues);
    return d;
}

struct Rendered {
    bool drawn = false;
    Overlay overlay;
};

// Draws every cue of the document into a w by h picture at time t, in milliseconds. A test must
// look at drawn as well as the overlay, since nothing visible is a valid outcome.
Rendered RenderAll(const Document& d, int w, int h, std::int64_t t = 1000) {
    // Built on the first call and kept for the whole run, so the fonts are set up once.
    static render::Renderer renderer(render_test::WineFonts());
    std::vector<std::size_t> all(d.cues.size());
    // The renderer takes the cues to draw as indices into the document; here that is simply all of
    // them, in order.
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    Rendered r;
    r.drawn = renderer.Render(Build(d), all, t, w, h, r.overlay);
    return r;
}

TEST(Renderer, AlignmentAndPositionPlaceTheBlock) {
    struct Row {
        const char* name;
        int alignment;
        std::optional<subtitles::Point> pos;
        double x, y;  // expected ink centre, picture pixels (script = picture here)
        double tolerance;
    };
    // Rows without a position are placed by margins: for the bottom row, 360 less a margin of 54
    // less about half the text's height, 15, gives a centre at 291. In the corner rows 60 is only
    // a rough half width of the word, hence the tolerance of 40; centred rows do not depend on the
    // width and are held tighter.
    const Row rows[] = {
        {"bottom centre above the margin", 2, {}, 320, 360 - 54 - 15, 12},
        {"top left inside the margins", 7, {}, 96 + 60, 54 + 15, 40},
        {"middle", 5, {}, 320, 180, 12},
        {"top-left anchored at (200,100)", 7, subtitles::Point{200, 100}, 200 + 60, 100 + 15, 40},
        {"centre anchored at (400,250)", 5, subtitles::Point{400, 250}, 400, 250, 6},
        {"bottom-right anchored at (600,300)", 3, subtitles::Point{600, 300}, 600 - 60, 300 - 15,
         40},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Cue cue = PlainCue({u"Anchored"});
        cue.alignment = row.alignment;
        cue.position = row.pos;
        cue.lines[0].runs[0].fontSize = 40;
        const Rendered r = RenderAll(Script({cue}), 640, 360);
        // An undrawn cue stops the test here, before an empty overlay is measured.
        ASSERT_TRUE(r.drawn);
        const render_test::Ink ink = InkOf(r.overlay, 64);
        EXPECT_NEAR(ink.CentreX(), row.x, row.tolerance);
        EXPECT_NEAR(ink.CentreY(), row.y, row.tolerance);
    }
}

TEST(Renderer, FontSizeIsTheCellHeightAndScalesWithThePicture) {
    // Tahoma's cell is 1.207 em and its capitals 0.727 em: 100 pixels of
    // cell make capitals about 60 pixels tall, at 640x360 and twice that.
    Cue cue = PlainCue({u"HHH"});
    cue.lines[0].runs[0].fontSize = 100;
    // Only the picture differs between the two renders. The script stays 360 high, so the second
    // one scales by 720 / 360 = 2.
    const Rendered small = RenderAll(Script({cue}), 640, 360);
    const Rendered large = RenderAll(Script({cue}), 1280, 720);
    const render_test::Ink a = InkOf(small.overlay, 128), b = InkOf(large.overlay, 128);
    // 100 * 0.727 / 1.207 is about 60.2. Had the size been taken as the em, the capitals would be
    // about 73 pixels tall and fail.
    EXPECT_NEAR(a.Height(), 100 * 0.727 / 1.207, 2);
    EXPECT_NEAR(b.Height(), 2 * a.Height(), 2);
    EXPECT_NEAR(b.Width(), 2 * a.Width(), 3);
}

TEST(Renderer, OtherAspectRatiosMovePositionsButKeepTheTextsShape) {
    // A 640x480 script on a 16:9 picture: the anchor moves with the picture,
    // the text keeps its size (libass draws it so).
    Cue cue = PlainCue({u"HHHHHHHH"});
    cue.alignment = 5;
    cue.position = subtitles::Point{320, 240};
    cue.lines[0].runs[0].fontSize = 48;
    const Document d = Script({cue}, 640, 480);
    const render_test::Ink square = InkOf(RenderAll(d, 640, 480).overlay, 128);
    // Both pictures are 480 high like the script, so the text's scale stays 1. Across, the anchor
    // moves to 320 * 854 / 640 = 427, while stretched letters would come out a third wider.
    const render_test::Ink wide = InkOf(RenderAll(d, 854, 480).overlay, 128);
    EXPECT_NEAR(wide.Width(), square.Width(), 1);
    EXPECT_NEAR(wide.Height(), square.Height(), 1);
    EXPECT_NEAR(wide.CentreX(), 427, 2);
    EXPECT_NEAR(square.CentreX(), 320, 2);
}

TEST(Renderer, ColoursArePremultipliedAndFadesScaleThem) {
    struct Row {
        const char* name;
        Colour colour;
        std::int64_t at;
        double alpha;  // expected opacity of a solid pixel
    };
    // The cue lasts to 10000 ms and fades for 1000 ms at each end. At 500 half of the fade-in has
    // passed, 255 * 0.5 = 128; at 9750 there are 250 ms left, 255 * 0.25 = 64. At 5000 neither
    // fade applies.
    const Row rows[] = {
        {"red at 50%", {255, 0, 0, 128}, 5000, 128},
        {"opaque green", {0, 255, 0, 255}, 5000, 255},
        {"opaque blue, fading in, half way", {0, 0, 255, 255}, 500, 128},
        {"opaque white, fading out, a quarter left", {255, 255, 255, 255}, 9750, 64}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Cue cue = PlainCue({u"I"}, row.colour);
        cue.fadeInMs = 1000;
        cue.fadeOutMs = 1000;
        cue.lines[0].runs[0].fontSize = 80;
        const Rendered r = RenderAll(Script({cue}), 640, 360, row.at);
        ASSERT_TRUE(r.drawn);
        const render_test::Ink ink = InkOf(r.overlay, 0);
        // The middle of an "I" lies in its stem, so this pixel is fully covered and shows the
        // colour without edge smoothing.
        const std::uint32_t p = PixelAt(r.overlay, int(ink.CentreX()), int(ink.CentreY()));
        EXPECT_NEAR(Alpha(p), row.alpha, 3);
        // Premultiplied means the channel already carries the opacity: full red at alpha 128 is
        // stored as 128, not 255. The measured alpha is used so that its own rounding is not
        // counted again here.
        EXPECT_NEAR(Red(p), row.colour.r * Alpha(p) / 255.0, 2);
        EXPECT_NEAR(Green(p), row.colour.g * Alpha(p) / 255.0, 2);
        EXPECT_NEAR(Blue(p), row.colour.b * Alpha(p) / 255.0, 2);
    }
}

TEST(Renderer, BorderRingsTheTextAndShadowFallsBelowRight) {
    Cue cue = MakeCue({u"I"});
    cue.lines[0].runs[0].fontSize = 100;
    cue.outlineWidth = 4;
    cue.shadowDepth = 6;
    cue.lines[0].runs[0].outline = {255, 0, 0, 255};
    cue.lines[0].runs[0].back = {0, 0, 255, 255};
    // The same cue without border and shadow gives the bounds of the bare letter, from which the
    // ring and the shadow are measured.
    Cue plain = cue;
    plain.outlineWidth = plain.shadowDepth = 0;
    const Rendered r = RenderAll(Script({cue}), 640, 360);
    const Rendered p = RenderAll(Script({plain}), 640, 360);
    // White is high in red and blue too, so each colour test also needs another channel to be low.
    // Blended edge pixels match none of the three.
    const auto isRed = [](std::uint32_t px) { return Red(px) > 200 && Green(px) < 50; };
    const auto isBlue = [](std::uint32_t px) { return Blue(px) > 200 && Red(px) < 50; };
    const auto isWhite = [](std::uint32_t px) { return Red(px) > 240 && Green(px) > 240; };
    const render_test::Ink text = InkOf(p.overlay, 128);
    const render_test::Ink red = InkOf(r.overlay, 128, isRed);
    const render_test::Ink blue = InkOf(r.overlay, 128, isBlue);
    // No primary colour is set above, so this relies on a run's text being white by default.
    const render_test::Ink white = InkOf(r.overlay, 128, isWhite);
    // The border reaches 4 pixels out on every side; the text stays white inside it.
    EXPECT_NEAR(red.left, text.left - 4, 1);
    EXPECT_NEAR(red.right, text.right + 4, 1);
    EXPECT_NEAR(red.top, text.top - 4, 1);
    EXPECT_NEAR(white.Width(), text.Width(), 1);
    // The shadow is the bordered shape moved by 6 both ways, showing past it.
    EXPECT_NEAR(blue.right, red.right + 6, 1);
    EXPECT_NEAR(blue.bottom, red.bottom + 6, 1);
}

TEST(Renderer, TranslucentTextShowsThePictureNotItsBorder) {
    Cue cue = MakeCue({u"I"});
    cue.lines[0].runs[0].fontSize = 80;
    cue.lines[0].runs[0].primary = {255, 255, 255, 64};
    cue.shadowDepth = 0;
    cue.outlineWidth = 3;
    const Rendered r = RenderAll(Script({cue}), 640, 360);
    const render_test::Ink ink = InkOf(r.overlay, 0);
    // The centre of the letter is inside its border's shape as well. Border ink laid under the
    // text would add its opacity here and lift alpha above the text's own 64.
    const std::uint32_t middle = PixelAt(r.overlay, int(ink.CentreX()), int(ink.CentreY()));
    EXPECT_NEAR(Alpha(middle), 64, 2);
    // White at alpha 64, premultiplied, is 64 in each channel.
    EXPECT_NEAR(Red(middle), 64, 2);
}

TEST(Renderer, OpaqueBoxFillsBehindEachLineInTheOutlineColour) {
    Cue cue = MakeCue({u"Box one", u"and a longer second"});
    cue.borderStyle = subtitles::BorderStyle::OpaqueBox;
    cue.outlineWidth = 5;
    cue.shadowDepth = 0;
    // The box takes its colour from the runs, so every line's run has to be made green.
    for (auto& line : cue.lines) line.runs[0].outline = {0, 255, 0, 255};
    const Rendered r = RenderAll(Script({cue}), 640, 360);
    const auto isGreen = [](std::uint32_t px) { return Green(px) > 200 && Red(px) < 50; };
    const render_test::Ink box = InkOf(r.overlay, 250, isGreen);
    const render_test::Ink all = InkOf(r.overlay, 0);
    // The box is the outermost ink: nothing of the text reaches past it to the left or below.
    EXPECT_EQ(box.left, all.left);
    EXPECT_EQ(box.bottom, all.bottom);
    // The first line's box is narrower than the second's: the top row of
    // boxes starts right of the block's left.
    int topLeft = all.right;
    // Walks along the second row of the ink, which only the first line's box reaches, to find
    // where that box begins.
    for (int x = all.left; x < all.right; ++x)
        if (Alpha(PixelAt(r.overlay, x, all.top + 1))) {
            topLeft = x;
            break;
        }
    EXPECT_GT(topLeft, all.left + 20);
}

TEST(Renderer, StackedCuesDoNotOverlap) {
    // Alignment 2 stacks upwards from the bottom and 8 downwards from the top.
    for (const int alignment : {2, 8}) {
        SCOPED_TRACE(alignment);
        Cue a = PlainCue({u"First cue"});
        Cue b = PlainCue({u"Second cue"});
        a.alignment = b.alignment = alignment;
        b.stackLevel = 1;
        const Rendered one = RenderAll(Script({a}), 640, 360);
        const Rendered two = RenderAll(Script({a, b}), 640, 360);
        const render_test::Ink first = InkOf(one.overlay);
        const render_test::Ink both = InkOf(two.overlay);
        // Two separate lines of text span at least twice one line's height; drawn over each other
        // they would span about once. The 4 pixels allow for differing letter shapes.
        EXPECT_GT(both.Height(), 2 * first.Height() - 4);
        // The first cue keeps the place it has when alone, and the second is the one that moves
        // away from the edge.
        if (alignment == 2)
            EXPECT_EQ(both.bottom, first.bottom);
        else
            EXPECT_EQ(both.top, first.top);
    }
}

TEST(Renderer, WrapsLongTextWithinTheMargins) {
    Cue cue = PlainCue({u"a line that is much too long to fit into this small picture at all"});
    // Left, right and vertical margins. The text may use x from 20 to 640 - 20 = 620.
    cue.margins = {20, 20, 10};
    const Rendered wrapped = RenderAll(Script({cue}), 640, 360);
    const render_test::Ink ink = InkOf(wrapped.overlay);
    EXPECT_LE(ink.right, 620);
    EXPECT_GE(ink.left, 20);
    Document none = Script({cue});
    // Style 2 turns wrapping off, so this render gives the height of a single line to compare
    // with.
    none.wrapStyle = 2;
    const render_test::Ink one = InkOf(RenderAll(none, 640, 360).overlay);
    EXPECT_GT(ink.Height(), 1.8 * one.Height());
}

TEST(Renderer, BlocksTooWideOrTallKeepTheEdgeTheirAlignmentNames) {
    // A line no frame holds, its first word red and its last green: the edge
    // the alignment names stays at its margin or anchor and the rest runs off
    // the other side (as libass draws it); a centred one is cut on both sides.
    struct Row {
        const char* name;
        int alignment;
        std::optional<subtitles::Point> pos;
        int wrapStyle;   // the cue's \q
        int redLeft;     // where the red word starts; -1 when it is cut off
        int greenRight;  // where the green word ends; -1 when it is cut off
    };
    // With side margins of 30, a kept left edge is at 30 and a kept right edge at 640 - 30 = 610;
    // with a position, the edge is at the anchor itself. The centred row expects neither end to be
    // seen.
    const Row rows[] = {
        {"left, WrapStyle 2", 1, {}, -1, 30, -1},
        {"left, \\q2", 7, {}, 2, 30, -1},
        {"centre, WrapStyle 2", 2, {}, -1, -1, -1},
        {"right, WrapStyle 2", 3, {}, -1, -1, 610},
        {"right, \\q2", 6, {}, 2, -1, 610},
        {"left at \\pos(200,100)", 7, subtitles::Point{200, 100}, 2, 200, -1},
        {"right at \\pos(400,100)", 9, subtitles::Point{400, 100}, 2, -1, 400},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Cue cue = PlainCue({u"Start"});
        cue.alignment = row.alignment;
        cue.position = row.pos;
        // -1 leaves the choice to the document, whose style is set to 2 further down; 2 makes the
        // cue itself ask for no wrapping.
        cue.wrapStyle = static_cast<std::int8_t>(row.wrapStyle);
        cue.margins = {30, 30, 20};
        auto& runs = cue.lines[0].runs;
        runs[0].fontSize = 40;
        runs[0].primary = {255, 0, 0, 255};
        // The new run copies the first one's font and size, so only text and colour need changing.
        // The reference to the vector stays good when it grows, but one to an element would not.
        runs.push_back(runs[0]);
        runs.back().text = u" of a line far too long for any frame of this width to hold ";
        runs.back().primary = {255, 255, 255, 255};
        runs.push_back(runs[0]);
        runs.back().text = u"End";
        runs.back().primary = {0, 255, 0, 255};
        Document d = Script({cue});
        if (row.wrapStyle < 0) d.wrapStyle = 2;
        const Rendered r = RenderAll(d, 640, 360);
        ASSERT_TRUE(r.drawn);
        const auto isRed = [](std::uint32_t p) { return Red(p) > 200 && Green(p) < 50; };
        const auto isGreen = [](std::uint32_t p) { return Green(p) > 200 && Red(p) < 50; };
        const render_test::Ink all = InkOf(r.overlay, 128);
        const render_test::Ink red = InkOf(r.overlay, 128, isRed);
        const render_test::Ink green = InkOf(r.overlay, 128, isGreen);
        // At size 40 a second line would push the ink past 60, so this shows the text was not
        // wrapped.
        EXPECT_LT(all.Height(), 60);  // one line
        // The lost word must be gone entirely, while other ink still reaches that side: the line
        // is cut by the picture's edge, not shortened.
        if (row.redLeft < 0) {
            EXPECT_TRUE(red.Empty());
            EXPECT_LT(all.left, 20);  // a space may fall at the edge
        } else {
            EXPECT_NEAR(red.left, row.redLeft, 3);
        }
        if (row.greenRight < 0) {
            EXPECT_TRUE(green.Empty());
            EXPECT_GT(all.right, 620);
        } else {
            EXPECT_NEAR(green.right, row.greenRight, 3);
        }
    }
    // Blocks placed by their margins are not pulled back inside the picture:
    // one taller than it keeps its top at the margin, one pushed right by a
    // wide margin runs off the right.
    Cue tall = PlainCue({u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8", u"9", u"10"},
                        {255, 255, 255, 255});
    tall.alignment = 8;
    tall.margins = {30, 30, 20};
    // Ten lines of 60 need 600 pixels in a picture 360 high.
    for (auto& line : tall.lines) line.runs[0].fontSize = 60;
    const render_test::Ink top = InkOf(RenderAll(Script({tall}), 640, 360).overlay, 128);
    EXPECT_NEAR(top.top, 20 + 60 * 0.2, 6);  // the cell's room above the digits
    // The lines run on to the last row and are cut there.
    EXPECT_EQ(top.bottom, 360);
    Cue pushed = PlainCue({u"Pushed right"});
    pushed.alignment = 1;
    // The margins leave 640 - 600 - 20 = 20 pixels, too few for the words, so they run out to the
    // picture's edge at 640.
    pushed.margins = {600, 20, 20};
    pushed.lines[0].runs[0].fontSize = 40;
    const render_test::Ink right = InkOf(RenderAll(Script({pushed}), 640, 360).overlay, 128);
    EXPECT_NEAR(right.left, 601, 3);
    EXPECT_EQ(right.right, 640);
}

TEST(Renderer, NothingVisibleGivesFalseAndAnEmptyOverlay) {
    Cue noLines;
    // The cue is still running at 1000 ms, so it is the lack of lines that leaves nothing to draw.
    noLines.endMs = 10000;
    Cue fading = PlainCue({u"x"});
    // At time 0 none of the 500 ms have passed and the opacity is 0.
    fading.fadeInMs = 500;
    const struct {
        const char* name;
        Cue cue;
        std::int64_t at;
    } rows[] = {{"no lines", noLines, 1000},
                {"spaces", PlainCue({u"   "}), 1000},
                {"first moment of a fade-in", fading, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Rendered r = RenderAll(Script({row.cue}), 320, 180, row.at);
        EXPECT_FALSE(r.drawn);
        EXPECT_TRUE(r.overlay.empty());
    }
}

TEST(Renderer, OutlandishCuesStayBoundedAndInsideThePicture) {
    struct Row {
        const char* name;
        // The lambdas in the rows capture nothing, so each converts to a plain function pointer.
        void (*change)(Cue&, Document&);
    };
    const Row rows[] = {
        {"alignment 0", [](Cue& c, Document&) { c.alignment = 0; }},
        {"font size 10^7", [](Cue& c, Document&) { c.lines[0].runs[0].fontSize = 1e7; }},
        {"font size 0", [](Cue& c, Document&) { c.lines[0].runs[0].fontSize = 0; }},
        {"margins wider than the picture",
         [](Cue& c, Document&) {
             c.margins = {5000, 5000, 5000};
         }},
        {"outline 500", [](Cue& c, Document&) { c.outlineWidth = 500; }},
        {"negative shadow", [](Cue& c, Document&) { c.shadowDepth = -8; }},
        {"play resolution 1x1", [](Cue&, Document& d) { d.playResX = d.playResY = 1; }},
        {"position far outside",
         [](Cue& c, Document&) {
             c.position = subtitles::Point{1e9, -1e9};
         }},
        {"20000 letters, no wrapping",
         [](Cue& c, Document& d) {
             d.wrapStyle = 2;
             c.lines[0].runs[0].text = std::u16string(20000, u'W');
         }},
    };
    // Some rows may well draw nothing. What each must keep is that the result agrees with the
    // overlay and that the overlay's rectangle lies within 320x180.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Cue cue = MakeCue({u"Hostile"});
        Document d = Script({});
        // The change comes before the push, which stores a copy: made afterwards, a change to the
        // cue would not reach the document.
        row.change(cue, d);
        d.cues.push_back(cue);
        const Rendered r = RenderAll(d, 320, 180);
        EXPECT_EQ(r.drawn, !r.overlay.empty());
        EXPECT_GE(r.overlay.left, 0);
        EXPECT_GE(r.overlay.top, 0);
        EXPECT_LE(r.overlay.left + r.overlay.width, 320);
        EXPECT_LE(r.overlay.top + r.overlay.height, 180);
    }
    // A long unwrapped line is drawn, cut at the picture's edges, not dropped.
    Document d = Script({MakeCue({std::u16string(20000, u'W')})}, 320, 180);
    d.wrapStyle = 2;
    const render_test::Ink ink = InkOf(RenderAll(d, 320, 180).overlay, 128);
    // The default alignment of MakeCue is bottom centre, so the line overflows on both sides and
    // its ink fills the full width.
    EXPECT_EQ(ink.left, 0);
    EXPECT_EQ(ink.right, 320);
}

}  // namespace
