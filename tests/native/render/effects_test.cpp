// Borders, blurs and painting over small coverage pictures.
#include <gtest/gtest.h>

#include "pictures.h"
#include "render/blur.h"
#include "render/dilation.h"
#include "render/paint.h"

namespace {

using render::Bitmap;
using render::Rect;
using render_test::InkOf;

Bitmap Dot(int x, int y) {
    Bitmap b;
    b.Reset({x, y, x + 1, y + 1});
    b.pixels[0] = 255;
    return b;
}

Bitmap Block(const Rect& r) {
    Bitmap b;
    b.Reset(r);
    std::fill(b.pixels.begin(), b.pixels.end(), 255);
    return b;
}

TEST(Dilation, GrowsByAnEllipseOfTheTwoRadii) {
    struct Row {
        const char* name;
        double rx, ry;
        int width, height;  // of the fully covered ink, from one pixel
    };
    const Row rows[] = {{"round 3", 3, 3, 7, 7},
                        {"wide 4 by 1", 4, 1, 9, 3},
                        {"only up and down", 0, 2, 1, 5},
                        {"none", 0, 0, 1, 1}};
    render::Dilation dilation;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bitmap out;
        dilation.Apply(Dot(20, 20), row.rx, row.ry, out);
        const render_test::Ink ink = InkOf(out, 100);
        EXPECT_EQ(ink.Width(), row.width);
        EXPECT_EQ(ink.Height(), row.height);
        EXPECT_NEAR(ink.CentreX(), 20.5, 1e-9);
        EXPECT_NEAR(ink.CentreY(), 20.5, 1e-9);
    }
    // The ellipse is round, not a box: its corner stays empty. The width is
    // measured from the ink's edge, so the third pixel out is wholly in a
    // border of 3 and the fourth wholly out; a fractional radius gives the
    // last pixel its share.
    Bitmap out;
    dilation.Apply(Dot(20, 20), 3, 3, out);
    EXPECT_EQ(out.At(23, 23), 0);
    EXPECT_EQ(out.At(23, 20), 255);
    EXPECT_EQ(out.At(24, 20), 0);
    EXPECT_GT(out.At(22, 22), 0);
    dilation.Apply(Dot(20, 20), 2.5, 2.5, out);
    EXPECT_EQ(out.At(22, 20), 255);
    EXPECT_NEAR(out.At(23, 20), 128, 1);
}

TEST(Blur, SpreadsInkKeepingItsAmountAndCentre) {
    struct Row {
        const char* name;
        void (*blur)(Bitmap&);
        int reachAtLeast;
    };
    const Row rows[] = {
        {"be 1", [](Bitmap& b) { render::EdgeBlur(b, 1); }, 1},
        {"be 3", [](Bitmap& b) { render::EdgeBlur(b, 3); }, 3},
        {"blur 0.5", [](Bitmap& b) { render::GaussianBlur(b, 0.5); }, 1},
        {"blur 3", [](Bitmap& b) { render::GaussianBlur(b, 3); }, 6},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bitmap b = Block({10, 10, 20, 20});
        row.blur(b);
        const render_test::Ink ink = InkOf(b);
        EXPECT_NEAR(ink.sum, 100, 6);
        EXPECT_NEAR(ink.CentreX(), 15, 0.5);
        EXPECT_NEAR(ink.CentreY(), 15, 0.5);
        EXPECT_LE(ink.left, 10 - row.reachAtLeast);
        EXPECT_LT(b.At(10, 15), 250);  // the edge is soft now
        EXPECT_GT(b.At(15, 15), 200);  // and the middle still solid
    }
}

TEST(Blur, VectorColumnsAgreeWithTheRowLoopsAtTheEdges) {
    // A block blurred is mirror-symmetric; the columns past the last 16 go
    // through the plain loop, so a disagreement breaks the symmetry.
    for (const int width : {1, 7, 21, 33}) {
        SCOPED_TRACE(width);
        Bitmap b = Block({0, 0, width, 9});
        render::GaussianBlur(b, 2.5);
        for (int y = b.rect.top; y < b.rect.bottom; ++y)
            for (int x = b.rect.left; x < b.rect.right; ++x)
                ASSERT_EQ(b.At(x, y), b.At(b.rect.right - 1 - (x - b.rect.left), y))
                    << x << "," << y;
    }
}

TEST(Paint, VectorRowsAgreeWithThePixelLoop) {
    // The plain case runs four pixels at a time; with a full mask it runs the
    // pixel loop. Odd widths and every coverage over a coloured canvas.
    for (const int width : {1, 3, 5, 17, 38}) {
        SCOPED_TRACE(width);
        Bitmap b;
        b.Reset({0, 0, width, 1});
        // Every coverage, and a solid stretch (the vector loop's shortcut).
        for (int x = 0; x < width; ++x)
            b.pixels[x] = x >= 8 && x < 20 ? 255 : static_cast<std::uint8_t>((x * 53 + 7) % 256);
        const Bitmap full = Block({0, 0, width, 1});
        for (const subtitles::Colour colour :
             {subtitles::Colour{250, 30, 90, 255}, subtitles::Colour{10, 200, 140, 77}}) {
            frames::Overlay plain{0, 0, width, 1, std::vector<std::uint32_t>(width, 0x80402010u)};
            frames::Overlay masked = plain;
            render::Paint(plain, b, 0, 0, colour);
            render::Paint(masked, b, 0, 0, colour, {&full, false});
            for (int x = 0; x < width; ++x) {
                for (int shift = 0; shift < 32; shift += 8)
                    EXPECT_NEAR((plain.pixels[x] >> shift) & 0xFF,
                                (masked.pixels[x] >> shift) & 0xFF, 1)
                        << "pixel " << x << " shift " << shift;
            }
        }
    }
}

TEST(Paint, PremultipliesAndComposesOver) {
    frames::Overlay canvas{0, 0, 4, 1, std::vector<std::uint32_t>(4, 0)};
    Bitmap b = Block({0, 0, 4, 1});
    b.pixels[1] = 128;
    render::Paint(canvas, b, 0, 0, {255, 0, 0, 128});
    EXPECT_EQ(canvas.pixels[0], 0x80800000u);  // red at 50%, premultiplied
    EXPECT_EQ(render_test::Alpha(canvas.pixels[1]), 64u);
    // Opaque blue over it covers it; a zero alpha colour changes nothing.
    render::Paint(canvas, Block({2, 0, 3, 1}), 0, 0, {0, 0, 255, 255});
    EXPECT_EQ(canvas.pixels[2], 0xFF0000FFu);
    const std::vector<std::uint32_t> before = canvas.pixels;
    render::Paint(canvas, b, 0, 0, {0, 255, 0, 0});
    EXPECT_EQ(canvas.pixels, before);
}

TEST(Paint, SpansMasksAndOffsetsLimitWhereInkGoes) {
    frames::Overlay canvas{10, 0, 10, 1, std::vector<std::uint32_t>(10, 0)};
    const Bitmap line = Block({0, 0, 30, 1});
    render::Span span;
    span.fromX = 12.5;
    span.toX = 15;
    render::Paint(canvas, line, 0, 0, {255, 255, 255, 255}, {}, span);
    EXPECT_EQ(render_test::Alpha(canvas.pixels[1]), 0u);
    EXPECT_NEAR(render_test::Alpha(canvas.pixels[2]), 128, 1);
    EXPECT_EQ(render_test::Alpha(canvas.pixels[4]), 255u);
    EXPECT_EQ(render_test::Alpha(canvas.pixels[5]), 0u);
    // An inverse mask keeps what the mask leaves out; an offset moves the ink.
    std::fill(canvas.pixels.begin(), canvas.pixels.end(), 0);
    const Bitmap mask = Block({14, 0, 16, 1});
    render::Paint(canvas, Block({10, 0, 15, 1}), 2, 0, {255, 255, 255, 255}, {&mask, true});
    EXPECT_EQ(render_test::Alpha(canvas.pixels[1]), 0u);
    EXPECT_EQ(render_test::Alpha(canvas.pixels[3]), 255u);
    EXPECT_EQ(render_test::Alpha(canvas.pixels[4]), 0u);
    EXPECT_EQ(render_test::Alpha(canvas.pixels[6]), 255u);
    EXPECT_EQ(render_test::Alpha(canvas.pixels[7]), 0u);
}

TEST(Paint, BorderRimLeavesTranslucentTextShowingThePicture) {
    // Border everywhere, text fully over pixel 0, half over pixel 1, not over 2.
    Bitmap border = Block({0, 0, 3, 1});
    Bitmap fill = Block({0, 0, 3, 1});
    fill.pixels = {255, 128, 0};
    Bitmap opaque = border;
    render::CutOutFill(opaque, fill, 255);
    EXPECT_EQ(opaque.pixels[0], 0);
    EXPECT_EQ(opaque.pixels[1], 255);  // the text's edge sits on a full border
    EXPECT_EQ(opaque.pixels[2], 255);
    Bitmap translucent = border;
    render::CutOutFill(translucent, fill, 128);
    EXPECT_EQ(translucent.pixels[0], 0);  // under the text: only the picture
}

}  // namespace
