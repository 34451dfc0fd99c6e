// Borders, blurs and painting over small coverage pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "pictures.h"
#include "render/blur.h"
#include "render/dilation.h"
#include "render/paint.h"
#include "tests/native/frames/simd_levels.h"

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

// Strokes slanted both ways, a few lone dots and a ramp: rows and columns inked
// over stretches of every length, starting anywhere.
Bitmap Scribble(const Rect& r, unsigned seed) {
    Bitmap b;
    b.Reset(r);
    const int w = r.Width(), h = r.Height();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1103515245u + 12345u;
            std::uint8_t v = 0;
            if (std::abs(x - y * w / h) < 3 || std::abs(x + y - w + 2) < 2) v = 255;
            if ((seed >> 16) % 23 == 0) v = static_cast<std::uint8_t>(seed >> 8);
            if (y == h / 2 && x < w / 3) v = static_cast<std::uint8_t>(x * 255 / (w / 3 + 1));
            b.pixels[static_cast<std::size_t>(y) * w + x] = v;
        }
    return b;
}

struct BlurCase {
    const char* name;
    int be;
    double sigma;
};
// \be, the 3-tap kernel, boxes of one, two and mixed radii, and the widest.
constexpr BlurCase kBlurCases[] = {
    {"be 1", 1, 0},         {"be 4", 4, 0},       {"blur 0.6", 0, 0.6}, {"blur 1.2", 0, 1.2},
    {"blur 2.49", 0, 2.49}, {"blur 7.3", 0, 7.3}, {"blur 64", 0, 64}};

void Blurred(const BlurCase& c, Bitmap& b, render::BlurScratch& scratch) {
    if (c.be) render::EdgeBlur(b, c.be, scratch);
    if (c.sigma > 0) render::GaussianBlur(b, c.sigma, scratch);
}

TEST(Blur, EveryVectorPathGivesThePortableBytes) {
    using frames::SimdLevel;
    using frames::test_support::ScopedSimdLevel;
    render::BlurScratch scratch;  // shared, as between a warm cue's runs
    for (const BlurCase& c : kBlurCases)
        for (const Rect& r : {Rect{0, 0, 1, 1}, Rect{3, 2, 20, 9}, Rect{-5, 7, 66, 40},
                              Rect{0, 0, 131, 3}, Rect{1, 1, 4, 97}}) {
            SCOPED_TRACE(::testing::Message()
                         << c.name << " on " << r.Width() << "x" << r.Height());
            const Bitmap in = Scribble(r, static_cast<unsigned>(r.Width() * 31 + r.Height()));
            Bitmap expected = in;
            {
                const ScopedSimdLevel portable(SimdLevel::Portable);
                Blurred(c, expected, scratch);
            }
            for (const SimdLevel level : frames::test_support::VectorLevels()) {
                SCOPED_TRACE(frames::NameOf(level));
                const ScopedSimdLevel used(level);
                Bitmap got = in;
                Blurred(c, got, scratch);
                ASSERT_EQ(got.rect, expected.rect);
                ASSERT_EQ(got.pixels, expected.pixels);
            }
        }
}

TEST(Blur, InkFarAwayLeavesTheBlurOfAShapeAlone) {
    // The blurs skip what no ink reaches: ink elsewhere on the same rows and
    // columns widens what they visit, and must not change a pixel near the shape.
    const Rect shape{0, 0, 23, 19};
    for (const BlurCase& c : kBlurCases) {
        if (c.sigma > 10) continue;  // its reach spans the gap
        SCOPED_TRACE(c.name);
        render::BlurScratch scratch;
        Bitmap alone = Scribble(shape, 5);
        Bitmap crowded;
        crowded.Reset({-80, -80, 120, 120});
        for (int y = 0; y < shape.bottom; ++y)
            for (int x = 0; x < shape.right; ++x) crowded.Row(y)[x + 80] = alone.At(x, y);
        for (int k = 0; k < 5; ++k) {
            crowded.Row(k * 3)[80 + 100 - k] = 200;  // far right, sharing rows
            crowded.Row(-80 + k)[80 + k * 4] = 255;  // far above, sharing columns
            crowded.Row(-70 + k)[0] = 90;            // far on both
        }
        Blurred(c, alone, scratch);
        Blurred(c, crowded, scratch);
        for (int y = alone.rect.top; y < alone.rect.bottom; ++y)
            for (int x = alone.rect.left; x < alone.rect.right; ++x)
                ASSERT_EQ(crowded.At(x, y), alone.At(x, y)) << x << "," << y;
    }
}

// One straight colour at opacity a over a premultiplied pixel, as the
// composer's pixel loop and vector rows both must give it.
std::uint32_t Over(std::uint32_t d, subtitles::Colour c, unsigned coverage) {
    auto div255 = [](unsigned x) { return ((x + 128) * 257) >> 16; };
    const unsigned a = div255(coverage * c.a), keep = 255 - a;
    const unsigned channel[4] = {c.b, c.g, c.r, 255};
    std::uint32_t out = 0;
    for (int k = 0; k < 4; ++k) {
        const unsigned v = div255(channel[k] * a) + div255(((d >> (8 * k)) & 0xFF) * keep);
        out |= std::min(255u, v) << (8 * k);
    }
    return out;
}

frames::CoverageImage ImageOf(const Bitmap& b, subtitles::Colour c) {
    return {b.rect.left,
            b.rect.top,
            b.rect.Width(),
            b.rect.Height(),
            b.rect.Width(),
            b.pixels.data(),
            c.r,
            c.g,
            c.b,
            c.a};
}

TEST(ComposeImages, VectorRowsAgreeWithThePixelFormula) {
    // Rows go four pixels at a time, the rest one by one. Odd widths and every
    // coverage over a coloured pixel, and a solid stretch (the vector loop's
    // shortcut).
    for (const int width : {1, 3, 5, 17, 38}) {
        SCOPED_TRACE(width);
        Bitmap b;
        b.Reset({0, 0, width, 1});
        for (int x = 0; x < width; ++x)
            b.pixels[x] = x >= 8 && x < 20 ? 255 : static_cast<std::uint8_t>((x * 53 + 7) % 256);
        const Bitmap full = Block({0, 0, width, 1});
        // The first image leaves 0x80402010 everywhere.
        const subtitles::Colour base{128, 64, 32, 128};
        for (const subtitles::Colour colour :
             {subtitles::Colour{250, 30, 90, 255}, subtitles::Colour{10, 200, 140, 77}}) {
            const frames::CoverageImage images[] = {ImageOf(full, base), ImageOf(b, colour)};
            frames::Overlay o;
            ASSERT_TRUE(render::ComposeImages(images, o));
            ASSERT_EQ(o.width, width);
            for (int x = 0; x < width; ++x) {
                ASSERT_EQ(Over(0, base, 255), 0x80402010u);
                EXPECT_EQ(o.pixels[x], Over(0x80402010u, colour, b.pixels[x])) << "pixel " << x;
            }
        }
    }
}

TEST(ComposeImages, PremultipliesAndComposesOver) {
    Bitmap b = Block({0, 0, 4, 1});
    b.pixels[1] = 128;
    const Bitmap third = Block({2, 0, 3, 1});
    // Red at 50%, opaque blue over its third pixel, a zero alpha colour over it all.
    const frames::CoverageImage images[] = {ImageOf(b, {255, 0, 0, 128}),
                                            ImageOf(third, {0, 0, 255, 255})};
    frames::Overlay o;
    ASSERT_TRUE(render::ComposeImages(images, o));
    EXPECT_EQ(o.pixels[0], 0x80800000u);  // red at 50%, premultiplied
    EXPECT_EQ(render_test::Alpha(o.pixels[1]), 64u);
    EXPECT_EQ(o.pixels[2], 0xFF0000FFu);
    const frames::CoverageImage withClear[] = {images[0], images[1], ImageOf(b, {0, 255, 0, 0})};
    frames::Overlay same;
    ASSERT_TRUE(render::ComposeImages(withClear, same));
    EXPECT_EQ(same.pixels, o.pixels);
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
