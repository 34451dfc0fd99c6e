/*
 * Checks what OverlayRasterizer paints for hand-written cues by measuring pixels, with no
 * reference images. Most tests build a cue, wrap it in a document, render it at a chosen frame
 * size and time, then reduce the overlay to bounding boxes, row bands or stroke lengths and
 * compare those within a few pixels of slack. Helpers select pixels by colour, so a test can tell
 * body, outline and shadow apart in one picture. A replaced global operator new feeds a per-thread
 * counter that the allocation test reads before and after a repeated render. Most tests reuse one
 * rasterizer across their rows, so state left by one cue would show up in the next.
 */
#include "subtitle_filter/overlay_rasterizer.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "frames/overlay.h"
#include "subtitles/document.h"
#include "tests/support/written_cues.h"

// Counts this thread's heap allocations, so a test can see whether rendering
// the same cue again allocates. The replacement serves the whole test binary
// and changes nothing but the count.
namespace {
// Kept per thread so that allocations made by other threads during a measurement do not disturb
// the difference a test computes.
thread_local long allocations = 0;
}
// The library's default array and nothrow forms forward to this one, so they are counted as well.
// Failure has to throw, because callers of this form do not test for null.
void* operator new(std::size_t size) {
    ++allocations;
    // A request for zero bytes is passed on as one byte, since operator new must hand back a
    // distinct non-null pointer even then.
    if (void* p = HeapAlloc(GetProcessHeap(), 0, size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Has to stay paired with the operator new above: a block taken from the process heap must go back
// to that same heap. Deleting null is legal, so it is filtered out before HeapFree.
void operator delete(void* p) noexcept {
    if (p) HeapFree(GetProcessHeap(), 0, p);
}
// The form compilers may call when they know the object's size. The heap keeps track of block
// sizes itself, so the argument goes unused.
void operator delete(void* p, std::size_t) noexcept {
    if (p) HeapFree(GetProcessHeap(), 0, p);
}

namespace {

using frames::Overlay;
using subtitle_filter::OverlayRasterizer;
using subtitles::Colour;

using Cue = subtitles::test_support::WrittenCue;
using Document = subtitles::test_support::WrittenDocument;
using TestLine = subtitles::test_support::WrittenLine;
using TestRun = subtitles::test_support::WrittenRun;
using subtitles::test_support::Build;

// Where the visible pixels of an overlay lie, in frame coordinates.
struct Ink {
    // With exclusive edges, right - left is the width directly: ink in columns 10, 11 and 12 gives
    // left 10, right 13, width 3.
    int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
    long count = 0;
    // The strongest alpha, 0 to 255, among the pixels that were kept, not among all pixels of the
    // overlay.
    unsigned maxAlpha = 0;
    // Tests the count and not the edges, because InkOf leaves the edges at huge inverted values
    // when no pixel was kept. Tests that compare edges should check this first.
    bool empty() const { return count == 0; }
    // The midpoint in edge coordinates, so ink that fills a 1280-pixel frame has its centre at
    // exactly 640.
    double centreX() const { return (left + right) / 2.0; }
    double centreY() const { return (top + bottom) / 2.0; }
};

// Scans the whole overlay and grows a box around the pixels for which keep returns true. The
// predicate gets the raw premultiplied pixel, so tests can pick out a single colour or layer.
template <typename Keep>
Ink InkOf(const Overlay& overlay, Keep keep) {
    // The box starts inside out, so the first kept pixel sets all four edges. The magnitude 2^30
    // is small enough that right - left and left + right still fit an int when nothing is kept.
    Ink ink{1 << 30, 1 << 30, -(1 << 30), -(1 << 30)};
    for (int y = 0; y < overlay.height; ++y) {
        for (int x = 0; x < overlay.width; ++x) {
            // Rows are stored top to bottom with no padding. ExpectInsideFrame checks that the
            // pixel count matches width times height, which this indexing depends on.
            const std::uint32_t p = overlay.pixels[static_cast<std::size_t>(y) * overlay.width + x];
            if (!keep(p)) continue;
            // Adding the overlay's own offset turns a column of the overlay into a column of the
            // frame, so inks from overlays of different extent can be compared.
            ink.left = std::min(ink.left, overlay.left + x);
            ink.top = std::min(ink.top, overlay.top + y);
            ink.right = std::max(ink.right, overlay.left + x + 1);
            ink.bottom = std::max(ink.bottom, overlay.top + y + 1);
            ++ink.count;
            ink.maxAlpha = std::max<unsigned>(ink.maxAlpha, p >> 24);
        }
    }
    return ink;
}

// Counts even the faintest antialiased pixel, so this box can come out a little larger than one
// measured with a threshold predicate.
Ink InkOf(const Overlay& overlay) {
    return InkOf(overlay, [](std::uint32_t p) { return (p >> 24) != 0; });
}

// A pixel is 0xAARRGGBB. The colour channels are returned as stored, that is premultiplied: opaque
// red reads as 255, while red at half alpha reads as about 128.
unsigned Alpha(std::uint32_t p) { return p >> 24; }
unsigned Red(std::uint32_t p) { return (p >> 16) & 0xFF; }
unsigned Green(std::uint32_t p) { return (p >> 8) & 0xFF; }
unsigned Blue(std::uint32_t p) { return p & 0xFF; }

// Builds one run per string and leaves the style at the defaults of the written cue. The cue lasts
// from 0 to 10 seconds, so RenderAll's default time of 1000 ms falls inside it. Alignment follows
// the numeric keypad: 1 to 3 bottom, 4 to 6 middle, 7 to 9 top. An empty list gives a cue without
// lines.
Cue MakeCue(std::vector<std::u16string> lines, int alignment = 2) {
    Cue cue;
    cue.startMs = 0;
    cue.endMs = 10000;
    cue.alignment = alignment;
    for (std::u16string& text : lines) {
        TestLine line;
        TestRun run;
        run.text = std::move(text);
        line.runs.push_back(std::move(run));
        cue.lines.push_back(std::move(line));
    }
    return cue;
}

// A cue whose body alone is drawn: no outline, no shadow.
Cue PlainCue(std::vector<std::u16string> lines, Colour colour = {255, 255, 255, 255}) {
    // With outline and shadow at zero, the pixels drawn come from the glyphs in one colour, which
    // lets tests measure text edges and colours without a rim in the way.
    Cue cue = MakeCue(std::move(lines));
    cue.outlineWidth = 0;
    cue.shadowDepth = 0;
    for (TestLine& line : cue.lines)
        for (TestRun& run : line.runs) run.primary = colour;
    return cue;
}

// The format matters to the layout: the tests expect SubRip text in a fixed 1920x1080 reference
// space centred on the frame, and Advanced SubStation Alpha text in the script's own resolution,
// stretched to the frame.
Document OneCue(Cue cue, subtitles::SubtitleFormat format = subtitles::SubtitleFormat::SubRip) {
    Document document;
    document.format = format;
    document.cues.push_back(std::move(cue));
    return document;
}

// Keeps Render's return value beside the overlay it filled, so a test can check that the two
// agree.
struct Rendered {
    bool drawn = false;
    Overlay overlay;
};

// Passes the index of every cue in document order, without filtering by time. The caller owns the
// rasterizer, so whatever it caches carries over from one call to the next.
Rendered RenderAll(OverlayRasterizer& rasterizer, const Document& document, int width, int height,
                   std::int64_t timeMs = 1000) {
    std::vector<std::size_t> all(document.cues.size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    Rendered result;
    // The model made by Build is a temporary that lives until the end of this statement, long
    // enough for the call. Tests that render one model repeatedly build it once themselves.
    result.drawn = rasterizer.Render(Build(document), all, timeMs, width, height, result.overlay);
    return result;
}

// The overlay may touch the frame's edges but not cross them. The last check ties the buffer to
// the stated size, which the pixel helpers here index by.
void ExpectInsideFrame(const Overlay& overlay, int width, int height) {
    EXPECT_GE(overlay.left, 0);
    EXPECT_GE(overlay.top, 0);
    EXPECT_LE(overlay.left + overlay.width, width);
    EXPECT_LE(overlay.top + overlay.height, height);
    EXPECT_EQ(overlay.pixels.size(), static_cast<std::size_t>(overlay.width) * overlay.height);
}

// Vertical bands of rows holding ink, top to bottom, with the width of each.
struct Band {
    // Unlike Ink, these edges are inclusive and relative to the overlay, not the frame. A band one
    // row high has top equal to bottom.
    int top = 0, bottom = 0, left = 0, right = 0;
};
// Walks down the rows and starts a new band at the first inked row after an empty one. Ink in rows
// 3 to 5 and 9 to 10 gives two bands, 3-5 and 9-10. Text lines whose ink touches or overlaps
// vertically merge into one band, so tests that count lines need text or spacing that leaves a
// clear row between them.
std::vector<Band> Bands(const Overlay& overlay) {
    std::vector<Band> bands;
    bool open = false;
    for (int y = 0; y < overlay.height; ++y) {
        int left = overlay.width, right = -1;
        for (int x = 0; x < overlay.width; ++x) {
            // Pixels with alpha 32 or less count as blank, so a faint antialiased fringe does not
            // bridge the gap between two lines.
            if (Alpha(overlay.pixels[static_cast<std::size_t>(y) * overlay.width + x]) > 32) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
        // The row's right edge starts at -1 and stays there when no pixel passed the threshold,
        // which marks the row as blank and closes the open band.
        if (right < 0) {
            open = false;
            continue;
        }
        // A new band starts as this single row. The lines after it then extend its bottom and
        // widen its sides, which changes nothing on the first row.
        if (!open) bands.push_back({y, y, left, right});
        open = true;
        Band& band = bands.back();
        band.bottom = y;
        band.left = std::min(band.left, left);
        band.right = std::max(band.right, right);
    }
    return bands;
}

// The longest run of consecutive inked pixels in any row, and that row.
struct Stroke {
    int length = 0;
    int y = 0;
};
// Counts neighbouring pixels with alpha above 128 and starts again from zero at each gap and at
// each new row. The length is in pixels, while y is a frame row.
Stroke LongestStroke(const Overlay& overlay) {
    Stroke best;
    for (int y = 0; y < overlay.height; ++y) {
        int run = 0;
        for (int x = 0; x < overlay.width; ++x) {
            run = Alpha(overlay.pixels[static_cast<std::size_t>(y) * overlay.width + x]) > 128
                      ? run + 1
                      : 0;
            // The strict comparison keeps the topmost row when several are equally long, so for a
            // rule several pixels thick y is its upper edge.
            if (run > best.length) best = {run, overlay.top + y};
        }
    }
    return best;
}

TEST(OverlayRasterizer, AlignmentPlacesTheBlockAtItsEdgeOrCorner) {
    // SubRip at 1280x720: the 1080-line reference scaled by 2/3, margins 64 / 36.
    constexpr int kWidth = 1280, kHeight = 720;
    // 96 and 54 are the side and vertical margins in the 1920x1080 reference space. Times 2/3 they
    // come to 64 and 36 pixels.
    constexpr double kMarginX = 96 * 2.0 / 3, kMarginY = 54 * 2.0 / 3;
    constexpr double kSlack = 14;  // outline, shadow and the gap between ink and line box
    struct Row {
        const char* name;
        int alignment;
    };
    const Row rows[] = {{"bottom centre", 2}, {"bottom left", 1}, {"bottom right", 3},
                        {"middle", 5},        {"top left", 7},    {"top centre", 8},
                        {"top right", 9}};
    OverlayRasterizer rasterizer;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Rendered out = RenderAll(rasterizer, OneCue(MakeCue({u"Placed here"}, row.alignment)),
                                       kWidth, kHeight);
        ASSERT_TRUE(out.drawn);
        ExpectInsideFrame(out.overlay, kWidth, kHeight);
        const Ink ink = InkOf(out.overlay);
        // Splits the keypad number into column 0 to 2 from the left and level 0 to 2 from the
        // bottom. Alignment 9 gives column 2 and level 2, top right; alignment 2 gives column 1
        // and level 0, bottom centre.
        const int column = (row.alignment - 1) % 3, level = (row.alignment - 1) / 3;
        // Measures the side of the ink that the alignment pins down: the left edge for a left
        // column, the centre for a middle one, the right edge otherwise. The other side depends on
        // the text's width and says nothing about placement.
        const double x = column == 0 ? ink.left : column == 1 ? ink.centreX() : ink.right;
        const double y = level == 0 ? ink.bottom : level == 1 ? ink.centreY() : ink.top;
        EXPECT_NEAR(x,
                    column == 0   ? kMarginX
                    : column == 1 ? kWidth / 2.0
                                  : kWidth - kMarginX,
                    kSlack);
        EXPECT_NEAR(y,
                    level == 0   ? kHeight - kMarginY
                    : level == 1 ? kHeight / 2.0
                                 : kMarginY,
                    kSlack);
        // One line of the default size: 5% of the height, whatever the alignment.
        EXPECT_GT(ink.bottom - ink.top, kHeight * 0.02);
        // At 720 lines the ink must be between 14.4 and 64.8 pixels high. The range is wide
        // because the ink of a line is lower than its nominal 36 pixels, yet it would still catch
        // a second line or a wrong scale.
        EXPECT_LT(ink.bottom - ink.top, kHeight * 0.09);
    }
}

TEST(OverlayRasterizer, ReferenceSpaceKeepsTheTextSizeAcrossAspectRatios) {
    // The same cue on a 4:3 and a 21:9 frame of one height: same text size, still centred.
    OverlayRasterizer rasterizer;
    // Both frames are 360 lines high, so both scale the reference by 1/3. Only the horizontal
    // centre should move, to half of each width: 240 and 420.
    const Document document = OneCue(MakeCue({u"Same size"}));
    const Rendered narrow = RenderAll(rasterizer, document, 480, 360);
    const Rendered wide = RenderAll(rasterizer, document, 840, 360);
    ASSERT_TRUE(narrow.drawn && wide.drawn);
    const Ink a = InkOf(narrow.overlay), b = InkOf(wide.overlay);
    EXPECT_NEAR(a.right - a.left, b.right - b.left, 2);
    EXPECT_NEAR(a.bottom - a.top, b.bottom - b.top, 2);
    EXPECT_NEAR(a.centreX(), 240, 3);
    EXPECT_NEAR(b.centreX(), 420, 3);
}

TEST(OverlayRasterizer, ScriptSpaceStretchesPositionsButNotTheText) {
    // A 640x480 script on a 16:9 frame: positions widen by 4/3, while the text
    // keeps its proportions, its size tied to the picture's height (as libass
    // draws it).
    Document document =
        OneCue(MakeCue({u"Stretched text"}), subtitles::SubtitleFormat::AdvancedSubStationAlpha);
    document.playResX = 640;
    document.playResY = 480;
    // In a script of 480 lines shown on 480 lines, size 24 is drawn at scale 1 in both frames, so
    // any difference in the ink's width comes from horizontal stretching.
    document.cues[0].lines[0].runs[0].fontSize = 24;
    OverlayRasterizer rasterizer;
    const Rendered square = RenderAll(rasterizer, document, 640, 480);
    const Rendered wide = RenderAll(rasterizer, document, 854, 480);
    ASSERT_TRUE(square.drawn && wide.drawn);
    const Ink a = InkOf(square.overlay), b = InkOf(wide.overlay);
    // If the glyphs were stretched along with the positions, this ratio would be about 854 / 640 =
    // 1.33, well outside the tolerance.
    EXPECT_NEAR(double(b.right - b.left) / (a.right - a.left), 1.0, 0.06);
    EXPECT_NEAR(b.bottom - b.top, a.bottom - a.top, 1);
    EXPECT_NEAR(b.centreX(), 427, 3);
}

TEST(OverlayRasterizer, PositionAnchorsTheAlignmentPointInScriptCoordinates) {
    // An ASS script of 1920x1080 on a 960x540 frame: \pos is halved.
    struct Row {
        const char* name;
        int alignment;
        subtitles::Point pos;
    };
    const Row rows[] = {{"top-left at (200,100)", 7, {200, 100}},
                        {"bottom-right at (1700,1000)", 3, {1700, 1000}},
                        {"centre at (960,540)", 5, {960, 540}},
                        {"bottom-centre at (500,300)", 2, {500, 300}}};
    OverlayRasterizer rasterizer;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Cue cue = MakeCue({u"Anchor"}, row.alignment);
        // An explicit position takes the place of the margins, and the alignment then names the
        // point of the block that lands on it. For alignment 3 at (1700, 1000) the ink's right
        // edge should be near 850 and its bottom near 500.
        cue.position = row.pos;
        const Rendered out = RenderAll(
            rasterizer, OneCue(cue, subtitles::SubtitleFormat::AdvancedSubStationAlpha), 960, 540);
        ASSERT_TRUE(out.drawn);
        const Ink ink = InkOf(out.overlay);
        const double x = row.pos.x / 2, y = row.pos.y / 2, slack = 8;
        const int column = (row.alignment - 1) % 3, level = (row.alignment - 1) / 3;
        EXPECT_NEAR(column == 0 ? ink.left : column == 1 ? ink.centreX() : ink.right, x, slack);
        EXPECT_NEAR(level == 2 ? ink.top : level == 1 ? ink.centreY() : ink.bottom, y, slack);
    }
}

TEST(OverlayRasterizer, PositionInTheReferenceSpaceIsCentredOnOtherAspectRatios) {
    // SubRip's 1920x1080 reference on a 4:3 frame of 480x360: scaled by 1/3 and
    // centred, so x 960 is the frame's middle and x 1280 lies 320/3 right of it.
    struct Row {
        const char* name;
        int alignment;
        subtitles::Point pos;
    };
    const Row rows[] = {{"centre", 5, {960, 540}},
                        {"right of centre, top-left anchor", 7, {1280, 300}}};
    OverlayRasterizer rasterizer;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Cue cue = MakeCue({u"Anchor"}, row.alignment);
        cue.position = row.pos;
        const Rendered out = RenderAll(rasterizer, OneCue(cue), 480, 360);
        ASSERT_TRUE(out.drawn);
        const Ink ink = InkOf(out.overlay);
        // The frame's centre stands for reference x 960, and distances from it shrink by 3: x 1280
        // becomes 240 + 320 / 3 = 346.7. Vertically nothing is cut off, so y 300 simply becomes
        // 100.
        const double x = 240 + (row.pos.x - 960) / 3, y = row.pos.y / 3, slack = 4;
        const int column = (row.alignment - 1) % 3, level = (row.alignment - 1) / 3;
        EXPECT_NEAR(column == 0 ? ink.left : column == 1 ? ink.centreX() : ink.right, x, slack);
        EXPECT_NEAR(level == 2 ? ink.top : level == 1 ? ink.centreY() : ink.bottom, y, slack);
    }
}

TEST(OverlayRasterizer, LongTextWrapsWithinTheMargins) {
    constexpr int kWidth = 640, kHeight = 360;
    // The side margin of 96 reference units at 360 lines is 32 pixels, so the ink has to lie
    // between about 32 and 608.
    constexpr double kMargin = 96 / 3.0;
    // Words without descenders or ascenders above x-height, so the lines' ink is apart.
    const std::u16string text =
        u"use one more or run over seven rooms now we are near a new cane on a warm crane as we "
        u"can";
    struct Row {
        const char* name;
        int wrapStyle;
    };
    const Row rows[] = {{"smart", 0}, {"end of line", 1}, {"smart, lower wider", 3}};
    OverlayRasterizer rasterizer;
    std::vector<std::vector<Band>> results;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Document document = OneCue(PlainCue({text}));
        document.wrapStyle = row.wrapStyle;
        const Rendered out = RenderAll(rasterizer, document, kWidth, kHeight);
        ASSERT_TRUE(out.drawn);
        ExpectInsideFrame(out.overlay, kWidth, kHeight);
        const Ink ink = InkOf(out.overlay);
        EXPECT_GE(ink.left, kMargin - 2);
        EXPECT_LE(ink.right, kWidth - kMargin + 2);
        const std::vector<Band> bands = Bands(out.overlay);
        // Asserted, not just expected, because the comparisons after the loop read bands 0 and 1
        // of each result.
        ASSERT_EQ(bands.size(), 2u);
        // Wrapping does not move the block off its margin.
        EXPECT_NEAR(ink.bottom, kHeight - 54 / 3.0, 8);
        // The results are stored in the order of the rows, so index 0 is smart wrapping, 1 is end
        // of line and 2 is smart with a wider lower line.
        results.push_back(bands);
    }
    auto width = [](const Band& band) { return double(band.right - band.left); };
    // End-of-line fills the first line; smart wrapping balances the two.
    auto balance = [&](const std::vector<Band>& bands) {
        // Gives 1 for two equally wide lines and falls as they differ: widths of 400 and 500 give
        // 0.8, the limit used below.
        return std::min(width(bands[0]), width(bands[1])) /
               std::max(width(bands[0]), width(bands[1]));
    };
    EXPECT_LT(width(results[1][1]) / width(results[1][0]), 0.5);
    EXPECT_GT(balance(results[0]), 0.8);
    EXPECT_GT(balance(results[2]), 0.8);
}

TEST(OverlayRasterizer, TextWithoutSpacesWrapsBetweenIdeographs) {
    // Whether or not a face here has the glyphs, each character takes its width.
    constexpr int kWidth = 320, kHeight = 180;
    std::u16string text;
    // Picks 40 different code points from U+4E00 to U+4F11, all of them CJK ideographs. The string
    // holds no space, so any line break has to fall between two characters.
    for (int i = 0; i < 40; ++i) text += static_cast<char16_t>(0x4E00 + i * 7);
    OverlayRasterizer rasterizer;
    const Rendered out = RenderAll(rasterizer, OneCue(PlainCue({text})), kWidth, kHeight);
    ASSERT_TRUE(out.drawn);
    const Ink ink = InkOf(out.overlay);
    // At 180 lines the reference shrinks by 6, which turns the side margin of 96 into 16 pixels.
    EXPECT_GE(ink.left, 16 - 2);
    EXPECT_LE(ink.right, kWidth - 16 + 2);
    EXPECT_GE(Bands(out.overlay).size(), 2u);
}

TEST(OverlayRasterizer, NoWrapStyleKeepsOneLineCroppedToTheFrame) {
    constexpr int kWidth = 320, kHeight = 180;
    Document document =
        OneCue(PlainCue({u"one very long line that is far wider than this small frame is, "
                         u"and goes on and on without any break at all"}));
    // Wrap style 2 forbids automatic breaks, so the line keeps its full length and has to be
    // cropped to the frame instead.
    document.wrapStyle = 2;
    OverlayRasterizer rasterizer;
    const Rendered out = RenderAll(rasterizer, document, kWidth, kHeight);
    ASSERT_TRUE(out.drawn);
    ExpectInsideFrame(out.overlay, kWidth, kHeight);
    EXPECT_EQ(Bands(out.overlay).size(), 1u);
    const Ink ink = InkOf(out.overlay);
    // The line is centred and wider than the frame, so it runs out on both sides and its ink must
    // reach both edges. The slack allows for a crop that falls in the gap between two letters.
    EXPECT_LE(ink.left, 2);
    EXPECT_GE(ink.right, kWidth - 2);
}

TEST(OverlayRasterizer, CueLongerThanThePictureIsDrawnClipped) {
    // A picture this size would need hundreds of times its area for the whole cue.
    constexpr int kWidth = 1280, kHeight = 720;
    std::u16string words;
    while (words.size() < 100000) words += u"слово ";
    struct Row {
        const char* name;
        std::u16string text;
        int wrapStyle;
        bool tall;  // many lines: as many as the picture's height holds
    };
    // The three rows reach the limit in different ways: the first breaks into far more lines than
    // fit, the second may wrap but offers no space to break at, and the third is barred from
    // wrapping by its style.
    const Row rows[] = {
        {"100000 characters of words, wrapped", words, 0, true},
        {"100000 letters in one word", std::u16string(100000, u'Ж'), 0, false},
        {"100000 characters on one line", words, 2, false},
    };
    OverlayRasterizer rasterizer;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Document document = OneCue(PlainCue({row.text}));
        document.wrapStyle = row.wrapStyle;
        const Rendered out = RenderAll(rasterizer, document, kWidth, kHeight);
        ASSERT_TRUE(out.drawn);
        ExpectInsideFrame(out.overlay, kWidth, kHeight);
        const Ink ink = InkOf(out.overlay);
        if (row.tall) {
            // The wrapped block is taller than the picture, so its ink should fill most of the
            // height: at least 540 of 720 lines.
            EXPECT_GE(ink.bottom - ink.top, kHeight * 3 / 4);
            EXPECT_GE(Bands(out.overlay).size(), 5u);
        } else {
            // A single overlong line is cut at both sides, so its ink should come within a few
            // pixels of each edge.
            EXPECT_LE(ink.left, 4);
            EXPECT_GE(ink.right, kWidth - 4);
        }
    }
}

TEST(OverlayRasterizer, CyrillicLettersGetTheirOwnGlyphs) {
    // A missing glyph would draw the same box for every letter: each letter must
    // look different, and unlike the box of a character no font has.
    struct Row {
        const char* name;
        std::u16string face;
    };
    const Row rows[] = {{"Tahoma", u"Tahoma"},
                        {"Arial, maybe missing", u"Arial"},
                        {"no such face", u"Nonexistent Face"},
                        {"a symbol face without Cyrillic", u"Wingdings"}};
    const std::u16string letters = u"Привет";
    OverlayRasterizer rasterizer;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Draws a text in the row's face and returns the overlay. Everything but the text stays
        // the same between calls, so a difference in pixels comes from the glyphs.
        auto render = [&](std::u16string text) {
            Cue cue = PlainCue({std::move(text)});
            cue.lines[0].runs[0].fontName = row.face;
            Rendered out = RenderAll(rasterizer, OneCue(cue), 640, 360);
            return out.overlay;
        };
        // U+FFFF is a Unicode noncharacter, so its picture serves as the sample of what a missing
        // glyph looks like with this face.
        const Overlay missing = render(u"\uFFFF");
        std::vector<Overlay> glyphs;
        for (char16_t c : letters) {
            glyphs.push_back(render(std::u16string(1, c)));
            EXPECT_GT(InkOf(glyphs.back()).count, 10) << "letter " << int(c);
        }
        for (std::size_t i = 0; i < glyphs.size(); ++i) {
            // Size and pixels are compared together, since equal buffers alone could belong to
            // overlays of different shape.
            EXPECT_FALSE(glyphs[i].width == missing.width && glyphs[i].height == missing.height &&
                         glyphs[i].pixels == missing.pixels)
                << "letter " << i << " drew the missing-glyph box";
            // Compares each letter with those before it, which covers each pair once. The letters
            // of the word are all different, so two equal pictures mean a shared fallback glyph.
            for (std::size_t j = 0; j < i; ++j) {
                EXPECT_FALSE(glyphs[i].pixels == glyphs[j].pixels)
                    << "letters " << j << " and " << i;
            }
        }
        const Ink word = InkOf(render(letters));
        // Guards against a word whose letters are drawn on top of each other: six letters side by
        // side must be wider than three times the first one.
        EXPECT_GT(word.right - word.left, 3 * (InkOf(glyphs[0]).right - InkOf(glyphs[0]).left));
    }
}

TEST(OverlayRasterizer, ColourAndAlphaArePremultiplied) {
    struct Row {
        const char* name;
        Colour colour;
    };
    const Row rows[] = {{"red at 50%", {255, 0, 0, 128}},
                        {"opaque green", {0, 255, 0, 255}},
                        {"grey-blue at 25%", {40, 80, 200, 64}}};
    OverlayRasterizer rasterizer;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Rendered out =
            RenderAll(rasterizer, OneCue(PlainCue({u"HIM"}, row.colour)), 1280, 720);
        ASSERT_TRUE(out.drawn);
        const Ink ink = InkOf(out.overlay);
        // Inside the strokes the text is fully covered: the colour's own alpha.
        EXPECT_NEAR(ink.maxAlpha, row.colour.a, 1);
        for (std::uint32_t p : out.overlay.pixels) {
            const unsigned a = Alpha(p);
            // In premultiplied form no channel can exceed the alpha. For the grey-blue row a fully
            // covered pixel has alpha 64 and channels of about 10, 20 and 50.
            ASSERT_LE(Red(p), a);
            ASSERT_LE(Green(p), a);
            ASSERT_LE(Blue(p), a);
            // A transparent pixel has already been shown to have zero channels by the checks
            // above, so there is no colour left to compare.
            if (a == 0) continue;
            // Each channel is the colour scaled by the pixel's alpha.
            ASSERT_NEAR(Red(p), row.colour.r * a / 255.0, 1.5);
            ASSERT_NEAR(Green(p), row.colour.g * a / 255.0, 1.5);
            ASSERT_NEAR(Blue(p), row.colour.b * a / 255.0, 1.5);
        }
    }
}

TEST(OverlayRasterizer, TranslucentTextShowsThePictureNotItsOutline) {
    // The outline lies around the text, not under it: inside a 50% red stroke
    // the pixel stays 50% red even with an opaque black outline.
    Cue cue = PlainCue({u"HIM"}, {255, 0, 0, 128});
    cue.outlineWidth = 3;
    OverlayRasterizer rasterizer;
    const Rendered out = RenderAll(rasterizer, OneCue(cue), 1280, 720);
    ASSERT_TRUE(out.drawn);
    // Fully covered stroke pixels: red at its own 50% alpha.
    auto inside = [](std::uint32_t p) { return Red(p) >= 127; };
    // At 50% alpha a fully covered red pixel stores red 128, so a limit of 127 keeps the inside of
    // the strokes and drops their antialiased edges, where the outline mixes in.
    const Ink stroke = InkOf(out.overlay, inside);
    // Makes sure the loop below has pixels to look at; without any it would pass having tested
    // nothing.
    ASSERT_GT(stroke.count, 50);
    long opaque = 0;
    for (std::uint32_t p : out.overlay.pixels) {
        if (!inside(p)) continue;
        // An outline painted beneath the text would show through the translucent red and raise the
        // alpha here to 255.
        EXPECT_NEAR(Alpha(p), 128, 2);
        opaque += Alpha(p) > 200;
    }
    EXPECT_EQ(opaque, 0);
    // The outline must still be there around the strokes. Without this check, a renderer that
    // dropped it altogether would pass the test.
    EXPECT_GT(
        InkOf(out.overlay, [](std::uint32_t p) { return Alpha(p) == 255 && Red(p) == 0; }).count,
        stroke.count / 4);
}

TEST(OverlayRasterizer, OutlineDarkensTheRimAndShadowFallsBelowRight) {
    OverlayRasterizer rasterizer;
    // At 1080 lines the reference is drawn at scale 1, so outline widths and shadow depths given
    // here are also their size in pixels.
    auto render = [&](double outline, double shadow) {
        Cue cue = MakeCue({u"Rim"});
        cue.outlineWidth = outline;
        cue.shadowDepth = shadow;
        cue.lines[0].runs[0].back = {0, 0, 255, 255};  // a blue shadow, to tell it apart
        return RenderAll(rasterizer, OneCue(cue), 1920, 1080).overlay;
    };
    // Three predicates that cannot overlap: the black rim, the white body and the blue shadow. The
    // limits on alpha and colour leave out the blended pixels between them.
    auto dark = [](std::uint32_t p) {
        return Alpha(p) > 200 && Red(p) < 40 && Green(p) < 40 && Blue(p) < 40;
    };
    auto white = [](std::uint32_t p) { return Alpha(p) > 200 && Red(p) > 200 && Green(p) > 200; };
    auto blue = [](std::uint32_t p) { return Alpha(p) > 200 && Blue(p) > 200 && Red(p) < 40; };

    const Overlay bare = render(0, 0);
    // The body without outline or shadow is the yardstick for the loop, which checks that a wider
    // outline does not shift or thicken the text.
    const Ink bareBody = InkOf(bare, white);
    EXPECT_EQ(InkOf(bare, dark).count, 0);
    // Runs from a fractional width to one of 40 pixels, so both thin and very heavy outlines must
    // grow by the stated amount.
    for (const double width : {1.5, 4.0, 12.0, 40.0}) {
        SCOPED_TRACE(width);
        const Overlay outlined = render(width, 0);
        const Ink rim = InkOf(outlined, dark), body = InkOf(outlined, white);
        ASSERT_FALSE(rim.empty());
        // The rim surrounds the text by the outline width on each side (the
        // darkest pixels stop half a pixel short of the antialiased edge).
        EXPECT_NEAR(rim.left, body.left - width, 1.5);
        EXPECT_NEAR(rim.right, body.right + width, 1.5);
        EXPECT_NEAR(rim.bottom, body.bottom + width, 1.5);
        // The body keeps its size and place.
        EXPECT_NEAR(body.left, bareBody.left, 1);
        EXPECT_NEAR(body.bottom, bareBody.bottom, 1);
    }

    const Overlay shadowed = render(0, 6);
    // The shadow is a copy of the text moved right and down by the depth, so it should stick out
    // past the body by 6 pixels on those two sides.
    const Ink shadow = InkOf(shadowed, blue), text = InkOf(shadowed, white);
    EXPECT_EQ(InkOf(bare, blue).count, 0);
    EXPECT_NEAR(shadow.right - text.right, 6, 1);
    EXPECT_NEAR(shadow.bottom - text.bottom, 6, 1);
}

// The reference style's outline is two pixels at 1080 lines: in a 360-line
// picture it must still be a visible dark rim, not a third of a pixel.
TEST(OverlayRasterizer, SmallPicturesKeepAVisibleOutlineAndShadow) {
    OverlayRasterizer rasterizer;
    const Cue cue = MakeCue({u"Rim"});
    // The test relies on the default style having an outline and a shadow. If those defaults
    // became zero, the checks below would say nothing about small pictures.
    ASSERT_GT(cue.outlineWidth, 0);
    ASSERT_GT(cue.shadowDepth, 0);
    const Overlay small = RenderAll(rasterizer, OneCue(cue), 640, 360).overlay;
    // Mostly opaque and dark: the antialiased rim of a one-pixel outline.
    const Ink rim = InkOf(small, [](std::uint32_t p) {
        return Alpha(p) > 160 && Red(p) < 60 && Green(p) < 60 && Blue(p) < 60;
    });
    const Ink body = InkOf(small, [](std::uint32_t p) { return Alpha(p) > 200 && Red(p) > 200; });
    ASSERT_FALSE(body.empty());
    // A rim all round the letters, not a few stray dark pixels.
    EXPECT_GT(rim.count, body.count / 4);
}

TEST(OverlayRasterizer, OpaqueBoxFillsBehindEachLine) {
    Cue cue = MakeCue({u"Boxed", u"two lines"});
    cue.borderStyle = subtitles::BorderStyle::OpaqueBox;
    cue.outlineWidth = 3;
    // The box takes the outline colour, as libass draws it; the back colour is
    // the box's shadow, left out here.
    cue.shadowDepth = 0;
    // Blue 160 occurs nowhere else in the cue, so an exact match on it separates the box from the
    // white text.
    for (TestLine& line : cue.lines) line.runs[0].outline = {0, 0, 160, 255};
    OverlayRasterizer rasterizer;
    const Rendered out = RenderAll(rasterizer, OneCue(cue), 1280, 720);
    ASSERT_TRUE(out.drawn);
    const Ink box =
        InkOf(out.overlay, [](std::uint32_t p) { return Alpha(p) == 255 && Blue(p) == 160; });
    const Ink all = InkOf(out.overlay);
    // Opaque everywhere inside the box: the box is the whole overlay's ink, but
    // for its own antialiased edge, which may add a row or column.
    EXPECT_NEAR(box.left, all.left, 1);
    EXPECT_NEAR(box.bottom, all.bottom, 1);
    // The text covers part of the box, and the shorter line has a narrower box than the longer
    // one, so only half of the bounding rectangle is required to be box colour.
    EXPECT_GT(box.count, (all.right - all.left) * (all.bottom - all.top) / 2);
}

TEST(OverlayRasterizer, StackedCuesDoNotOverlap) {
    // A two-line cue at level 0 and a one-line cue at level 1, both bottom-centred.
    Colour red{255, 0, 0, 255}, green{0, 255, 0, 255};
    struct Row {
        const char* name;
        int alignment;
    };
    const Row rows[] = {{"bottom", 2}, {"top", 8}, {"middle", 5}};
    OverlayRasterizer rasterizer;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Document document;
        document.cues.push_back(PlainCue({u"first cue", u"second line"}, red));
        document.cues.push_back(PlainCue({u"stacked cue"}, green));
        for (Cue& cue : document.cues) cue.alignment = row.alignment;
        // The stack level, not the order in the document, tells the renderer to set this cue clear
        // of the one at level 0.
        document.cues[1].stackLevel = 1;
        const Rendered out = RenderAll(rasterizer, document, 1280, 720);
        ASSERT_TRUE(out.drawn);
        const Ink first =
            InkOf(out.overlay, [](std::uint32_t p) { return Red(p) > 128 && Green(p) < 64; });
        const Ink second =
            InkOf(out.overlay, [](std::uint32_t p) { return Green(p) > 128 && Red(p) < 64; });
        ASSERT_FALSE(first.empty());
        ASSERT_FALSE(second.empty());
        // Rows count downwards, so a cue lies above another when its bottom is no greater than the
        // other's top. Bottom-aligned cues stack upwards; top and middle ones stack downwards.
        if (row.alignment == 2) {
            EXPECT_LE(second.bottom, first.top);  // level 1 above
        } else {
            EXPECT_GE(second.top, first.bottom);  // level 1 below
        }
    }
}

TEST(OverlayRasterizer, CuesStackedPastThePictureAreLeftOut) {
    // Thirty one-line cues, each its own level: the picture holds a few of them, each
    // in a line of its own; the rest would pile up at the far edge.
    struct Row {
        const char* name;
        int alignment;
    };
    const Row rows[] = {{"bottom", 2}, {"top", 8}};
    OverlayRasterizer rasterizer;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Document document;
        for (int level = 0; level < 30; ++level) {
            document.cues.push_back(PlainCue({u"Строка"}));
            document.cues.back().alignment = row.alignment;
            // Each cue has the same text and its own level, so every line drawn should give a band
            // of the same height. That lets the first band serve as the measure for the rest.
            document.cues.back().stackLevel = level;
        }
        const Rendered out = RenderAll(rasterizer, document, 320, 180);
        ASSERT_TRUE(out.drawn);
        const std::vector<Band> bands = Bands(out.overlay);
        // Also guards the read of bands[0] in the loop below.
        ASSERT_GE(bands.size(), 3u);
        EXPECT_LT(bands.size(), 30u);
        // No band holds two lines on top of each other.
        for (const Band& band : bands)
            EXPECT_LE(band.bottom - band.top, bands[0].bottom - bands[0].top + 2);
    }
}

TEST(OverlayRasterizer, BlockStaysInsideTinyFrames) {
    // Blocks placed by their margins are kept in the picture; a position puts
    // the block where it says, so one wholly outside the picture shows nothing
    // (as libass draws it) and one across its edge is cut there.
    struct Row {
        const char* name;
        int width, height;
        std::optional<subtitles::Point> pos;
        int alignment;
        bool visible;
    };
    // In a 64x36 frame the reference shrinks by 30, so x 5000 lands at 166, far beyond the right
    // edge. In the 160x90 frame it shrinks by 12: x -300 lands at -25, and the text, anchored at
    // its bottom left, runs from there into the picture.
    const Row rows[] = {{"64x36 bottom", 64, 36, std::nullopt, 2, true},
                        {"64x36 top-right", 64, 36, std::nullopt, 9, true},
                        {"100x20", 100, 20, std::nullopt, 2, true},
                        {"position far outside", 64, 36, subtitles::Point{5000, -400}, 7, false},
                        {"position left of frame", 160, 90, subtitles::Point{-300, 1000}, 1, true}};
    OverlayRasterizer rasterizer;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Cue cue = MakeCue({u"A rather long subtitle for such a small picture", u"Второй ряд"},
                          row.alignment);
        cue.position = row.pos;
        const Rendered out = RenderAll(rasterizer, OneCue(cue), row.width, row.height);
        if (!row.visible) {
            // When nothing is visible, both signals must agree: a false return and an empty
            // overlay.
            EXPECT_FALSE(out.drawn);
            EXPECT_TRUE(out.overlay.empty());
            continue;
        }
        ASSERT_TRUE(out.drawn);
        ExpectInsideFrame(out.overlay, row.width, row.height);
        EXPECT_GT(InkOf(out.overlay).count, 0);
    }
}

TEST(OverlayRasterizer, NothingVisibleGivesFalseAndAnEmptyOverlay) {
    struct Row {
        const char* name;
        Cue cue;
        std::int64_t timeMs;
    };
    Cue noLines = MakeCue({});
    Cue fadingIn = MakeCue({u"Fading"});
    // This cue is rendered at exactly its start time, where the fade has run for 0 of 500 ms and
    // the alpha is therefore zero.
    fadingIn.startMs = 1000;
    fadingIn.fadeInMs = 500;
    Cue noRuns = MakeCue({});
    // Adds a line that holds no runs, which is a different case from a cue without lines and from
    // a run with empty text.
    noRuns.lines.emplace_back();
    const Row rows[] = {
        {"no lines", noLines, 1000},         {"empty text", MakeCue({u""}), 1000},
        {"spaces", MakeCue({u"   "}), 1000}, {"tabs and blank lines", MakeCue({u"\t", u" "}), 1000},
        {"line without runs", noRuns, 1000}, {"first moment of a fade-in", fadingIn, 1000}};
    OverlayRasterizer rasterizer;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Overlay overlay;
        overlay.width = overlay.height = 5;  // stale content from an earlier call
        overlay.pixels.assign(25, 0xFFFFFFFFu);
        const Document document = OneCue(row.cue);
        const std::size_t index = 0;
        EXPECT_FALSE(
            rasterizer.Render(Build(document), {&index, 1}, row.timeMs, 640, 360, overlay));
        // The overlay went in with a size and 25 opaque pixels, so Render has to clear it even
        // when it draws nothing; otherwise a caller reusing the overlay would keep showing the
        // previous picture.
        EXPECT_TRUE(overlay.empty());
        EXPECT_TRUE(overlay.pixels.empty());
    }
    // An index past the document's cues is skipped, not read.
    const Document document = OneCue(MakeCue({u"Here"}));
    // The document has one cue, so index 7 is out of range and index 0 is valid. The first call
    // must still draw the valid one; the second passes index 7 alone and must report that nothing
    // was drawn.
    const std::size_t indices[] = {7, 0};
    Overlay overlay;
    const subtitles::Document model = Build(document);
    EXPECT_TRUE(rasterizer.Render(model, indices, 1000, 640, 360, overlay));
    EXPECT_FALSE(rasterizer.Render(model, {indices, 1}, 1000, 640, 360, overlay));
}

TEST(OverlayRasterizer, FadeScalesAlpha) {
    Cue cue = PlainCue({u"Fade"});
    cue.startMs = 0;
    cue.endMs = 4000;
    cue.fadeInMs = 1000;
    cue.fadeOutMs = 1000;
    OverlayRasterizer rasterizer;
    const Document document = OneCue(cue);
    // At 2000 ms the fade-in has ended at 1000 and the fade-out does not begin until 3000, so this
    // is the alpha without any fade.
    const unsigned full = InkOf(RenderAll(rasterizer, document, 1280, 720, 2000).overlay).maxAlpha;
    ASSERT_GT(full, 200u);
    struct Row {
        const char* name;
        std::int64_t timeMs;
        double factor;
    };
    // The factor is the elapsed share of the fade: 250 of 1000 ms gives 0.25. During the fade-out
    // it is the share still left, so 3500 ms gives (4000 - 3500) / 1000 = 0.5.
    const Row rows[] = {{"fade-in midpoint", 500, 0.5},
                        {"fade-in quarter", 250, 0.25},
                        {"fade-out midpoint", 3500, 0.5}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Ink ink = InkOf(RenderAll(rasterizer, document, 1280, 720, row.timeMs).overlay);
        EXPECT_NEAR(ink.maxAlpha, full * row.factor, 2);
    }
}

TEST(OverlayRasterizer, SeveralStylesInOneLineKeepTheirColours) {
    Cue cue = PlainCue({u"red "});
    // Copied from the first run so that the two share face and size and differ in just the colour,
    // text and weight set below.
    TestRun blue = cue.lines[0].runs[0];
    cue.lines[0].runs[0].primary = {255, 0, 0, 255};
    blue.text = u"blue";
    blue.primary = {0, 0, 255, 255};
    blue.bold = true;
    cue.lines[0].runs.push_back(blue);
    OverlayRasterizer rasterizer;
    const Rendered out = RenderAll(rasterizer, OneCue(cue), 1280, 720);
    ASSERT_TRUE(out.drawn);
    const Ink red =
        InkOf(out.overlay, [](std::uint32_t p) { return Red(p) > 200 && Blue(p) < 40; });
    const Ink bl = InkOf(out.overlay, [](std::uint32_t p) { return Blue(p) > 200 && Red(p) < 40; });
    ASSERT_FALSE(red.empty());
    ASSERT_FALSE(bl.empty());
    EXPECT_LT(red.right, bl.left);          // in reading order, with the space between
    EXPECT_NEAR(red.bottom, bl.bottom, 2);  // on one baseline
    // The two runs are centred together as one line. Centring each run by itself would put them on
    // top of each other.
    EXPECT_NEAR(InkOf(out.overlay).centreX(), 640, 3);
}

TEST(OverlayRasterizer, EachRunKeepsItsOutlineAndShadowColours) {
    Cue cue = MakeCue({u"left "});
    cue.outlineWidth = 4;
    cue.shadowDepth = 6;
    // Copied before the first run gets its colours. Both runs then set their own outline and back
    // colours, so neither inherits from the other.
    TestRun right = cue.lines[0].runs[0];
    cue.lines[0].runs[0].outline = {255, 0, 0, 255};
    cue.lines[0].runs[0].back = {255, 0, 255, 255};
    right.text = u"right";
    right.outline = {0, 255, 0, 255};
    right.back = {0, 255, 255, 255};
    cue.lines[0].runs.push_back(right);
    OverlayRasterizer rasterizer;
    const Rendered out = RenderAll(rasterizer, OneCue(cue), 1920, 1080);
    ASSERT_TRUE(out.drawn);
    // Matches opaque pixels of one exact colour, which leaves out blended edges where rim, shadow
    // and body meet. The inner lambda captures by value because it outlives this call's arguments.
    auto pure = [](unsigned r, unsigned g, unsigned b) {
        return [=](std::uint32_t p) {
            return Alpha(p) == 255 && Red(p) == r && Green(p) == g && Blue(p) == b;
        };
    };
    const Ink redRim = InkOf(out.overlay, pure(255, 0, 0)),
              greenRim = InkOf(out.overlay, pure(0, 255, 0));
    const Ink magentaShadow = InkOf(out.overlay, pure(255, 0, 255));
    const Ink cyanShadow = InkOf(out.overlay, pure(0, 255, 255));
    ASSERT_FALSE(redRim.empty() || greenRim.empty() || magentaShadow.empty() || cyanShadow.empty());
    // The space at the end of the first run keeps the two rims and shadows apart, so a colour
    // found on the wrong side means one run was painted with the other's style.
    EXPECT_LT(redRim.right, greenRim.left);
    EXPECT_LT(magentaShadow.right, cyanShadow.left);
}

TEST(OverlayRasterizer, RenderingTheSameCueAgainDoesNotAllocate) {
    Document document;
    document.cues.push_back(MakeCue({u"Первая строка с обводкой", u"and a second line"}));
    document.cues.push_back(MakeCue({u"stacked"}));
    document.cues[1].stackLevel = 1;
    document.cues[0].lines[0].runs[0].italic = true;
    const std::size_t indices[] = {0, 1};
    OverlayRasterizer rasterizer;
    Overlay overlay;
    // Built once and outside the measured stretch, because building the model allocates and would
    // be counted.
    const subtitles::Document model = Build(document);
    // The first render may allocate freely: it fills the rasterizer's caches and gives the overlay
    // its buffer. Both are kept for the second call.
    ASSERT_TRUE(rasterizer.Render(model, indices, 1000, 1920, 1080, overlay));
    const std::vector<std::uint32_t> first = overlay.pixels;
    // Read after the copy of the pixels above, which itself allocates. Every allocation on this
    // thread between here and the comparison counts, so no other work may be put in between.
    const long before = allocations;
    ASSERT_TRUE(rasterizer.Render(model, indices, 1000, 1920, 1080, overlay));
    EXPECT_EQ(allocations, before);
    EXPECT_EQ(overlay.pixels, first);  // and the same picture
}

TEST(OverlayRasterizer, UnderlineAndStrikeOutRunAcrossTheSpaces) {
    // "i i i" has no ink joining the letters; a rule does, below the letters or through them.
    auto render = [](bool underline, bool strikeOut) {
        Cue cue = PlainCue({u"i  i  i  i"});
        cue.lines[0].runs[0].underline = underline;
        cue.lines[0].runs[0].strikeOut = strikeOut;
        OverlayRasterizer rasterizer;
        return RenderAll(rasterizer, OneCue(cue), 1920, 1080).overlay;
    };
    // The plain text sets the scale for the other two: its longest stroke must stay under a
    // quarter of the text's width, while a rule must span at least nine tenths of it.
    const Overlay plain = render(false, false);
    const Ink letters = InkOf(plain);
    EXPECT_LT(LongestStroke(plain).length, (letters.right - letters.left) / 4);
    const Stroke under = LongestStroke(render(true, false));
    const Stroke strike = LongestStroke(render(false, true));
    EXPECT_GT(under.length, (letters.right - letters.left) * 9 / 10);
    EXPECT_GT(strike.length, (letters.right - letters.left) * 9 / 10);
    // The underline may begin up to two rows above the lowest ink of the letters, while the
    // strike-out must lie strictly between their top and bottom.
    EXPECT_GE(under.y, letters.bottom - 2);
    EXPECT_GT(strike.y, letters.top);
    EXPECT_LT(strike.y, letters.bottom);
}

TEST(OverlayRasterizer, KeepsNoGdiObjectsBeyondItsOwn) {
    // The count covers the whole process, so it is compared with itself before and after instead
    // of with a fixed number. Zero means the system gives no usable count, and the test is
    // skipped.
    const DWORD before = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    if (before == 0) GTEST_SKIP() << "GetGuiResources reports no GDI objects here";
    DWORD warm = 0;
    {
        // Lives in an inner scope so that its destructor has run before the final count, which
        // must return to the starting value.
        OverlayRasterizer rasterizer;
        // More distinct fonts than the cache keeps, and growing pictures.
        for (int size = 10; size < 130; size += 2) {
            // Sixty sizes from 10 to 128. At sizes divisible by 4 the first line is bold and the
            // second is not, so those cues ask for two fonts, up to 90 combinations in all. The
            // picture grows along with the size, from 160x90 to 2048x1152.
            Cue cue = MakeCue({u"Размер шрифта", u"font size"});
            for (TestLine& line : cue.lines) line.runs[0].fontSize = size;
            cue.lines[0].runs[0].bold = size % 4 == 0;
            RenderAll(rasterizer, OneCue(cue), 16 * size, 9 * size);
            // Taken after the first six cues, when the rasterizer already holds its own objects.
            // The later count may exceed this one by 60 at most, which a cache that kept every
            // font could not be sure to meet.
            if (size == 20) warm = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
        }
        // The cache starts over when full, so the count stays bounded.
        EXPECT_LE(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS), warm + 60);
    }
    EXPECT_EQ(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS), before);
}

TEST(OverlayRasterizer, OutlandishCuesStayInsideThePicture) {
    struct Row {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        // Each receives both cue and document, since some of the odd values belong to the
        // document.
        void (*change)(Cue&, Document&);
    };
    const Row rows[] = {
        {"alignment 0", [](Cue& c, Document&) { c.alignment = 0; }},
        {"alignment 12", [](Cue& c, Document&) { c.alignment = 12; }},
        {"font size 10^7", [](Cue& c, Document&) { c.lines[0].runs[0].fontSize = 1e7; }},
        {"font size 0", [](Cue& c, Document&) { c.lines[0].runs[0].fontSize = 0; }},
        {"margins wider than the picture",
         [](Cue& c, Document&) {
             c.margins = {5000, 5000, 5000};
         }},
        {"negative margins",
         [](Cue& c, Document&) {
             c.margins = {-500, -500, -500};
         }},
        {"outline 500", [](Cue& c, Document&) { c.outlineWidth = 500; }},
        {"negative shadow", [](Cue& c, Document&) { c.shadowDepth = -8; }},
        {"play resolution 1x1", [](Cue&, Document& d) { d.playResX = d.playResY = 1; }},
        {"play resolution 0x0", [](Cue&, Document& d) { d.playResX = d.playResY = 0; }},
        {"20000 letters, no wrapping",
         [](Cue& c, Document& d) {
             d.wrapStyle = 2;
             c.lines[0].runs[0].text = std::u16string(20000, u'W');
         }},
    };
    OverlayRasterizer rasterizer;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Cue cue = MakeCue({u"Hostile"});
        Document document;
        // Has to come before push_back, which stores a copy: a change made to the cue afterwards
        // would not reach the document.
        row.change(cue, document);
        document.cues.push_back(cue);
        Rendered out = RenderAll(rasterizer, document, 320, 180);
        // Whether such a cue shows anything is left open. Required are an answer that matches the
        // overlay and, if something was drawn, an overlay that stays within the frame.
        EXPECT_EQ(out.drawn, !out.overlay.empty());
        if (out.drawn) ExpectInsideFrame(out.overlay, 320, 180);
    }
    // And it still draws an ordinary cue afterwards.
    EXPECT_TRUE(RenderAll(rasterizer, OneCue(MakeCue({u"Fine"})), 320, 180).drawn);
}

}  // namespace
