#include "render/rasterizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "pictures.h"

namespace {

using render::Bitmap;
using render::Matrix3;
using render::Path;
using render::Rasterizer;
using render::Rect;
using render_test::InkOf;

Path Box(double l, double t, double r, double b, bool clockwise = true) {
    Path p;
    p.MoveTo({l, t});
    if (clockwise) {
        p.LineTo({r, t});
        p.LineTo({r, b});
        p.LineTo({l, b});
    } else {
        p.LineTo({l, b});
        p.LineTo({r, b});
        p.LineTo({r, t});
    }
    p.Close();
    return p;
}

TEST(Rasterizer, SquaresCoverTheirPixelsWithFractionalEdges) {
    struct Row {
        const char* name;
        double l, t, r, b;
        int x, y;
        int expected;  // coverage 0..255 at (x, y)
    };
    const Row rows[] = {
        {"inside", 2, 2, 8, 8, 4, 4, 255},
        {"outside", 2, 2, 8, 8, 9, 4, 0},
        {"half a pixel at the left edge", 2.5, 2, 8, 8, 2, 4, 128},
        {"a quarter at a corner", 2.5, 2.5, 8, 8, 2, 2, 64},
        {"thinner than a pixel", 4.25, 1, 4.75, 9, 4, 4, 128},
        {"right edge past the area", 2, 2, 30, 8, 9, 4, 255},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Rasterizer r;
        r.Add(Box(row.l, row.t, row.r, row.b), Matrix3{});
        Bitmap out;
        r.Fill({0, 0, 10, 10}, out);
        EXPECT_NEAR(out.At(row.x, row.y), row.expected, 2);
    }
}

TEST(Rasterizer, NonZeroWindingFillsOverlapsAndCutsOppositeHoles) {
    Rasterizer r;
    Bitmap out;
    // Two squares wound alike overlap: still fully covered, not doubled.
    r.Add(Box(0, 0, 6, 6), Matrix3{});
    r.Add(Box(3, 3, 9, 9), Matrix3{});
    r.Fill({0, 0, 10, 10}, out);
    EXPECT_EQ(out.At(4, 4), 255);
    EXPECT_EQ(out.At(1, 1), 255);
    EXPECT_EQ(out.At(1, 8), 0);
    // A square inside another wound the other way is a hole (the letter 'o').
    r.Reset();
    r.Add(Box(0, 0, 10, 10), Matrix3{});
    r.Add(Box(3, 3, 7, 7, false), Matrix3{});
    r.Fill({0, 0, 10, 10}, out);
    EXPECT_EQ(out.At(5, 5), 0);
    EXPECT_EQ(out.At(1, 5), 255);
}

TEST(Rasterizer, EdgesLeftOfTheAreaStillCount) {
    // A wide box drawn into an area that starts in its middle: all covered.
    Rasterizer r;
    r.Add(Box(-50, 0, 50, 4), Matrix3{});
    Bitmap out;
    r.Fill({10, 0, 20, 4}, out);
    EXPECT_EQ(InkOf(out, 250).count, 40);
}

TEST(Rasterizer, CurvesAndTransformsKeepTheirArea) {
    // A disc of radius 20 from four cubic quarters, scaled 2x across: an
    // ellipse of area pi * 40 * 20.
    const double k = 0.5523 * 20;
    Path disc;
    disc.MoveTo({20, 0});
    disc.CubicTo({20, k}, {k, 20}, {0, 20});
    disc.CubicTo({-k, 20}, {-20, k}, {-20, 0});
    disc.CubicTo({-20, -k}, {-k, -20}, {0, -20});
    disc.CubicTo({k, -20}, {20, -k}, {20, 0});
    disc.Close();
    const Bitmap out = render::FillPath(disc, Matrix3::Translate(50, 30) * Matrix3::Scale(2, 1));
    const render_test::Ink ink = InkOf(out);
    EXPECT_NEAR(ink.sum, std::numbers::pi * 40 * 20, 0.01 * std::numbers::pi * 800);
    EXPECT_EQ(ink.left, 10);
    EXPECT_EQ(ink.right, 90);
    EXPECT_EQ(ink.top, 10);
    EXPECT_EQ(ink.bottom, 50);
    // A quadratic bump over a flat base: area 2/3 of its bounding box.
    Path bump;
    bump.MoveTo({0, 30});
    bump.QuadTo({15, -30}, {30, 30});
    bump.Close();
    EXPECT_NEAR(InkOf(render::FillPath(bump, Matrix3{})).sum, 2.0 / 3 * 30 * 30, 6);
}

TEST(Rasterizer, HugeAndBrokenPathsStayBounded) {
    Path p = Box(-1e12, -1e12, 1e12, 1e12);
    p.LineTo({std::nan(""), 3});  // dropped, not drawn
    Rasterizer r;
    r.Add(p, Matrix3{});
    Bitmap out;
    r.Fill({0, 0, 8, 8}, out);
    EXPECT_EQ(InkOf(out, 254).count, 64);
    // Verbs that want more points than there are stop the path, nothing more.
    Path cut;
    cut.verbs = {render::PathVerb::Move, render::PathVerb::Cubic};
    cut.points = {{0, 0}, {1, 1}};
    r.Reset();
    r.Add(cut, Matrix3{});
    EXPECT_TRUE(r.Bounds().Empty() || r.Bounds().Width() <= 1);
}

}  // namespace
