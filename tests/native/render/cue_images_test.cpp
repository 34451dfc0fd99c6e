// The renderer's coverage images: one colour each, in paint order, inside the
// frame, pointing into bitmaps the renderer keeps; composed, the overlay.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "fonts.h"
#include "pictures.h"
#include "render/cue_images.h"
#include "render/paint.h"
#include "render/renderer.h"

namespace {

using frames::CoverageImage;
using subtitles::Colour;
using subtitles::EvaluatedCue;
using subtitles::EvaluatedRun;

// Most tests here draw cues made by Outlined through Images, which hands them with Script to one
// shared renderer, and then check the position, colour and coverage bytes of what comes back. The
// last two tests skip fonts and feed small hand-made bitmaps to CueImages and ComposeImages, so
// exact bytes can be expected. The frame size is also the script's resolution, so cue positions
// and clip edges can be compared with image pixels without scaling.
constexpr int kWidth = 640, kHeight = 360;
constexpr Colour kWhite{255, 255, 255, 255}, kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 200};

subtitles::Document Script() {
    subtitles::Document d;
    d.format = subtitles::SubtitleFormat::AdvancedSubStationAlpha;
    d.playResX = kWidth;
    d.playResY = kHeight;
    d.scaledBorderAndShadow = true;
    return d;
}

// White text with a red border and a blue shadow, centred at (x, 180).
EvaluatedCue Outlined(std::u16string_view text, double x = 320) {
    EvaluatedCue cue;
    cue.alignment = 5;
    cue.position = subtitles::Point{x, 180};
    EvaluatedRun run;
    run.text = text;
    run.fontName = u"Tahoma";
    run.fontSize = 60;
    run.primary = kWhite;
    run.outline = kRed;
    run.back = kBlue;
    run.borderX = run.borderY = 3;
    run.shadowX = run.shadowY = 4;
    cue.runs.push_back(run);
    return cue;
}

// Static because the images point into bitmaps the renderer keeps: one local to Images would be
// gone before the caller read the coverage. Tests therefore share whatever it has cached.
render::Renderer& TheRenderer() {
    static render::Renderer renderer(render_test::WineFonts());
    return renderer;
}

// Also checks, for each caller, that Render's result agrees with the list: true with images, false
// with none. EXPECT is used as ASSERT cannot return from a function that has a value.
std::vector<CoverageImage> Images(std::span<const EvaluatedCue> cues) {
    std::vector<CoverageImage> images;
    const bool drawn = TheRenderer().Render(Script(), cues, kWidth, kHeight, images);
    EXPECT_EQ(drawn, !images.empty());
    return images;
}

// Compares the opacity too, so a colour matches only if no fade or alpha has changed it.
bool Is(const CoverageImage& i, Colour c) {
    return i.r == c.r && i.g == c.g && i.b == c.b && i.a == c.a;
}

// Sums the coverage bytes alone; the image's own opacity plays no part. Rows are stepped by
// stride, not width, since an image may be a crop of a wider bitmap.
long Coverage(const CoverageImage& i) {
    long sum = 0;
    for (int y = 0; y < i.height; ++y)
        for (int x = 0; x < i.width; ++x) sum += i.coverage[y * i.stride + x];
    return sum;
}

TEST(CueImages, ComeInPaintOrderInsideTheFrameAndComposeIntoTheOverlay) {
    // Two cues, the one on the higher layer given first; the lower one runs off
    // the picture's left edge.
    EvaluatedCue top = Outlined(u"Upper layer");
    top.layer = 1;
    const EvaluatedCue cues[] = {top, Outlined(u"Lower layer, cut", 20)};
    const std::vector<CoverageImage> images = Images(cues);
    ASSERT_FALSE(images.empty());
    // Within each cue: shadows, borders, fills. The lower layer's come first.
    std::vector<Colour> order;
    for (const CoverageImage& i : images) {
        EXPECT_FALSE(i.empty());
        EXPECT_GE(i.stride, i.width);
        EXPECT_GE(i.left, 0);
        EXPECT_GE(i.top, 0);
        EXPECT_LE(i.left + i.width, kWidth);
        EXPECT_LE(i.top + i.height, kHeight);
        const Colour c{i.r, i.g, i.b, i.a};
        // Neighbours of one colour collapse into one entry, so a cue may give several images per
        // colour: blue, blue, red is noted as blue, red.
        if (order.empty() || order.back() != c) order.push_back(c);
    }
    EXPECT_EQ(order, (std::vector<Colour>{kBlue, kRed, kWhite, kBlue, kRed, kWhite}));
    // Both cues use the same three colours, so the list above cannot tell them apart. This can:
    // only the cue centred at x = 20 reaches the left edge, so finding it first shows that the
    // layer, not the order given, decides.
    EXPECT_EQ(images.front().left, 0);  // cut at the edge

    // The overlay Render is the same images composed.
    frames::Overlay overlay, composed;
    ASSERT_TRUE(TheRenderer().Render(Script(), cues, kWidth, kHeight, overlay));
    // Drawn afresh after the overlay, so the images composed come from the latest render.
    const std::vector<CoverageImage> again = Images(cues);
    ASSERT_TRUE(render::ComposeImages(again, composed));
    EXPECT_EQ(composed.left, overlay.left);
    EXPECT_EQ(composed.top, overlay.top);
    EXPECT_EQ(composed.width, overlay.width);
    EXPECT_EQ(composed.pixels, overlay.pixels);
}

TEST(CueImages, FadesAndAlphasAreTheImagesOpacity) {
    EvaluatedCue cue = Outlined(u"Faded");
    cue.fade = 0.5;
    cue.runs[0].primary.a = 128;
    const std::vector<CoverageImage> images = Images(std::span(&cue, 1));
    // One image each for shadow, border and fill, in that order; the indexes below rely on it.
    ASSERT_EQ(images.size(), 3u);
    EXPECT_EQ(images[0].a, 100);  // 200 of the shadow, halved
    // The fill's own 128, halved by the fade.
    EXPECT_EQ(images[2].a, 64);
    // Translucent text shows its border's rim only, not the border under it.
    cue.fade = 1;
    cue.runs[0].primary.a = 255;
    const std::vector<CoverageImage> opaque = Images(std::span(&cue, 1));
    cue.runs[0].primary.a = 64;
    const std::vector<CoverageImage> translucent = Images(std::span(&cue, 1));
    ASSERT_EQ(opaque.size(), 3u);
    ASSERT_EQ(translucent.size(), 3u);
    // The border's colour is the same in both, so the drop must show in its coverage bytes: the
    // part under the letters is cut away.
    EXPECT_LT(Coverage(translucent[1]), Coverage(opaque[1]) * 0.7);
    // Nothing visible: no images.
    cue.runs[0].primary.a = cue.runs[0].outline.a = cue.runs[0].back.a = 0;
    EXPECT_TRUE(Images(std::span(&cue, 1)).empty());
}

TEST(CueImages, KaraokeSweepSplitsOneBitmapByColumns) {
    EvaluatedCue cue = Outlined(u"IIIIIIIIIIII");
    EvaluatedRun& run = cue.runs[0];
    // Without border and shadow only the fill is left, so the count below is the sweep's doing
    // alone.
    run.borderX = run.borderY = run.shadowX = run.shadowY = 0;
    const Colour yellow{255, 255, 0, 255}, green{0, 255, 0, 255};
    run.primary = yellow;
    run.secondary = green;
    const std::vector<CoverageImage> whole = Images(std::span(&cue, 1));
    ASSERT_EQ(whole.size(), 1u);
    run.karaoke.kind = subtitles::KaraokeKind::Sweep;
    run.karaoke.fill = 0.37;
    const std::vector<CoverageImage> split = Images(std::span(&cue, 1));
    // Sung columns, the column the sweep ends in (a share in each colour), the
    // rest unsung.
    ASSERT_EQ(split.size(), 4u);
    const CoverageImage &sung = split[0], &unsung = split[3];
    EXPECT_TRUE(Is(sung, yellow) && Is(split[1], yellow));
    EXPECT_TRUE(Is(split[2], green) && Is(unsung, green));
    EXPECT_EQ(split[1].left, sung.left + sung.width);
    EXPECT_EQ(split[2].left, split[1].left);
    EXPECT_EQ(split[1].width, 1);
    EXPECT_EQ(unsung.left, split[1].left + 1);
    EXPECT_EQ(unsung.left + unsung.width, whole[0].left + whole[0].width);
    const double at = (sung.left + sung.width - whole[0].left) / double(whole[0].width);
    // Measured as a share of the bitmap's width: if that were 200, the sweep could end about 58 to
    // 90 columns in.
    EXPECT_NEAR(at, 0.37, 0.08);
    // Both ends are the text's own bitmap; the boundary's shares add up to it.
    EXPECT_EQ(sung.stride, unsung.stride);
    EXPECT_EQ(sung.top, unsung.top);
    // The pointers lie as far apart as the columns do, which holds only if both images start on
    // the same row of one bitmap. A copy for either side would break it.
    EXPECT_EQ(unsung.coverage - sung.coverage, unsung.left - sung.left);
    long parts = 0;
    for (const CoverageImage& i : split) parts += Coverage(i);
    // Splitting the boundary column rounds two shares in each row, so the total may be off by
    // about one per row.
    EXPECT_NEAR(parts, Coverage(whole[0]), whole[0].height);
}

TEST(CueImages, ClipsCropOrMaskTheImages) {
    subtitles::Path triangle;
    triangle.commands = {{subtitles::PathVerb::Move, 0, 1}, {subtitles::PathVerb::Line, 1, 2}};
    triangle.points = {{320, 0}, {640, 360}, {320, 360}};
    struct Row {
        const char* name;
        subtitles::ClipKind kind;
        bool inverse;
    };
    const Row rows[] = {{"rectangle", subtitles::ClipKind::Rectangle, false},
                        {"inverse rectangle", subtitles::ClipKind::Rectangle, true},
                        {"vector", subtitles::ClipKind::Path, false},
                        {"inverse vector", subtitles::ClipKind::Path, true}};
    // Lies around the text's centre at (320, 180), so its edges cut through the ink.
    const render::Rect box{300, 150, 340, 200};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EvaluatedCue cue = Outlined(u"IIIIIIIIIIII");
        // Box and path are both filled in for each row; the kind alone picks which one counts.
        cue.clip.kind = row.kind;
        cue.clip.inverse = row.inverse;
        cue.clip.left = box.left;
        cue.clip.top = box.top;
        cue.clip.right = box.right;
        cue.clip.bottom = box.bottom;
        cue.clip.path = triangle.view();
        const std::vector<CoverageImage> images = Images(std::span(&cue, 1));
        ASSERT_FALSE(images.empty());
        for (const CoverageImage& i : images) {
            // Right and bottom are exclusive: left 310 and width 5 give 310 to 315.
            const render::Rect r{i.left, i.top, i.left + i.width, i.top + i.height};
            if (row.kind == subtitles::ClipKind::Rectangle) {
                // Crops of the bitmaps: inside the rectangle, or around it.
                if (row.inverse)
                    EXPECT_TRUE(r.Intersect(box).Empty());
                else
                    EXPECT_EQ(r.Intersect(box), r);
                continue;
            }
            // Masked copies: ink only on the side of the diagonal the clip keeps.
            for (int y = 0; y < i.height; ++y)
                for (int x = 0; x < i.width; ++x) {
                    const int fx = i.left + x, fy = i.top + y;
                    const int right = fx - 320 - fy;  // past the diagonal
                    // Columns 319 and 320 count as neither side, as a smoothed edge may leave
                    // partial ink there.
                    const bool inside = fx > 320 && right < -1;
                    const bool outside = fx < 319 || right > 1;
                    if (i.coverage[y * i.stride + x] && (row.inverse ? inside : outside))
                        ADD_FAILURE() << "ink at " << fx << "," << fy;
                }
        }
    }
}

TEST(CueImages, SweepSharesItsColumnAndMasksKeepWhatTheyCover) {
    const render::Rect frame{0, 0, 100, 10};
    auto block = [](const render::Rect& r) {
        render::Bitmap b;
        b.Reset(r);
        std::fill(b.pixels.begin(), b.pixels.end(), std::uint8_t{255});
        return b;
    };
    render::CueImages maker;
    std::vector<CoverageImage> images;
    // A sweep to 12.25: a quarter of column 12 sung, three quarters not.
    render::Part part;
    part.fill = block({0, 0, 30, 1});
    // Columns 0 to 11 are sung whole. Column 12 gets 255 * 0.25 = 63.75, rounded to 64, and 255 *
    // 0.75 = 191.25, rounded to 191; together they make 255 again.
    part.sungToX = 12.25;
    render::RunStyle style;
    style.karaoke = render::Karaoke::Sweep;
    style.primary = {255, 255, 0, 255};
    style.secondary = {0, 255, 0, 255};
    maker.Append(std::span(&part, 1), std::span(&style, 1), 255, {}, frame, images);
    ASSERT_EQ(images.size(), 4u);
    EXPECT_EQ(images[0].left, 0);
    EXPECT_EQ(images[0].width, 12);
    EXPECT_TRUE(Is(images[1], style.primary));
    EXPECT_EQ(images[1].left, 12);
    EXPECT_EQ(images[1].coverage[0], 64);
    EXPECT_TRUE(Is(images[2], style.secondary));
    EXPECT_EQ(images[2].left, 12);
    EXPECT_EQ(images[2].coverage[0], 191);
    EXPECT_EQ(images[3].left, 13);
    // Columns 13 to 29, up to the block's exclusive right edge at 30.
    EXPECT_EQ(images[3].width, 17);

    // An inverse mask keeps what the mask leaves out, after the cache's bitmap
    // is moved into place.
    maker.Reset();
    // Emptied so that the count below covers the second Append alone.
    images.clear();
    render::GlyphCache::Raster kept;
    kept.fill = block({10, 0, 15, 1});
    render::Part glyph;
    glyph.kept = &kept;
    // Shifts the kept bitmap from columns 10 to 14 onto 12 to 16, while its own rectangle stays as
    // it was.
    glyph.keptDx = 2;
    // Covers columns 14 and 15 only. Outside its bounds the mask counts as empty, so its inverse
    // keeps 12, 13 and 16: 255, 255, 0, 0, 255.
    const render::Bitmap mask = block({14, 0, 16, 1});
    render::ImageClip clip;
    clip.kind = render::ImageClip::Kind::Mask;
    clip.inverse = true;
    clip.mask = &mask;
    const render::RunStyle plain;
    maker.Append(std::span(&glyph, 1), std::span(&plain, 1), 255, clip, frame, images);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].left, 12);
    ASSERT_EQ(images[0].width, 5);
    EXPECT_EQ(std::vector<int>(images[0].coverage, images[0].coverage + 5),
              (std::vector<int>{255, 255, 0, 0, 255}));
}

TEST(ComposeImages, PaintsInOrderOverAnOverlayThatJustHoldsThem) {
    const std::uint8_t full[4] = {255, 255, 255, 255}, half[2] = {128, 128};
    CoverageImage red{10, 5, 4, 1, 4, full, 255, 0, 0, 255};
    CoverageImage blue{12, 5, 1, 2, 1, half, 0, 0, 255, 255};
    // Has coverage but zero alpha, and sits at the origin: if it counted, the overlay would start
    // at (0, 0) instead of (10, 5).
    CoverageImage unseen{0, 0, 2, 1, 2, full, 0, 255, 0, 0};
    const CoverageImage images[] = {red, blue, unseen};
    frames::Overlay o;
    ASSERT_TRUE(render::ComposeImages(images, o));
    EXPECT_EQ(o.left, 10);
    EXPECT_EQ(o.top, 5);
    EXPECT_EQ(o.width, 4);
    // Red fills row 5 from x = 10 to 13 and blue reaches down to row 6, so the box holding both is
    // 4 by 2.
    EXPECT_EQ(o.height, 2);
    EXPECT_EQ(render_test::PixelAt(o, 10, 5), 0xFFFF0000u);
    // Half blue over red: premultiplied "over".
    EXPECT_EQ(render_test::PixelAt(o, 12, 5), 0xFF7F0080u);
    // The same half blue over nothing: alpha and premultiplied blue are both 128, or 0x80.
    EXPECT_EQ(render_test::PixelAt(o, 12, 6), 0x80000080u);
    // Inside the box but under no image, so it must be cleared to transparent.
    EXPECT_EQ(render_test::PixelAt(o, 13, 6), 0u);
    // The overlay still holds the picture from above, so this also checks that a call with nothing
    // to show empties it.
    EXPECT_FALSE(render::ComposeImages(std::span(&unseen, 1), o));
    EXPECT_TRUE(o.empty());
    EXPECT_TRUE(o.pixels.empty());
}

}  // namespace
