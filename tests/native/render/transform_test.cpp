#include "render/transform.h"

#include <gtest/gtest.h>

namespace {

using render::Matrix3;
using render::TextTransform;
using render::TransformMatrix;
using render::Vec2;

TEST(Transform, RotationsTurnAboutTheOriginTheFormatsWay) {
    struct Row {
        const char* name;
        TextTransform t;
        Vec2 in;
        Vec2 expected;
        double tolerance;
    };
    TextTransform frz90;
    frz90.rotZ = 90;
    frz90.origin = {100, 100};
    TextTransform shear;
    shear.shearX = 0.5;
    shear.origin = {50, 50};  // turns only
    shear.shearOrigin = {0, 10};
    TextTransform fry90;
    fry90.rotY = 90;
    fry90.distance = 1e9;
    TextTransform frx60;
    frx60.rotX = 60;
    frx60.distance = 1e9;  // no perspective: a plain squash
    const Row rows[] = {
        {"identity", {}, {3, 4}, {3, 4}, 1e-9},
        // Counter-clockwise on screen (y down): a point right of the origin goes up.
        {"frz90 right goes up", frz90, {110, 100}, {100, 90}, 1e-9},
        {"frz90 below goes right", frz90, {100, 110}, {110, 100}, 1e-9},
        {"origin stays", frz90, {100, 100}, {100, 100}, 1e-9},
        {"fax slants by the height over the origin", shear, {0, 0}, {-5, 0}, 1e-9},
        {"fry90 folds x onto the axis", fry90, {10, 5}, {0, 5}, 1e-6},
        {"frx60 halves heights", frx60, {7, 10}, {7, 5}, 1e-6},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Vec2 out = TransformMatrix(row.t).Apply(row.in);
        EXPECT_NEAR(out.x, row.expected.x, row.tolerance);
        EXPECT_NEAR(out.y, row.expected.y, row.tolerance);
    }
}

TEST(Transform, PerspectiveShrinksTheFarSide) {
    // \fry30: one side of a line about its centre goes away and shrinks, the other comes near.
    TextTransform t;
    t.rotY = 30;
    t.origin = {500, 300};
    const Matrix3 m = TransformMatrix(t);
    EXPECT_FALSE(m.Affine());
    const double rightHeight = m.Apply({600, 350}).y - m.Apply({600, 250}).y;
    const double leftHeight = m.Apply({400, 350}).y - m.Apply({400, 250}).y;
    EXPECT_LT(rightHeight, 100);
    EXPECT_GT(leftHeight, 100);
    // \frz alone stays affine: glyphs can be cached by their shape alone.
    TextTransform flat;
    flat.rotZ = 33;
    EXPECT_TRUE(TransformMatrix(flat).Affine());
}

TEST(Transform, ProductAppliesTheRightOperandFirst) {
    const Matrix3 m = Matrix3::Translate(10, 0) * Matrix3::Scale(2, 3);
    const Vec2 p = m.Apply({1, 1});
    EXPECT_DOUBLE_EQ(p.x, 12);
    EXPECT_DOUBLE_EQ(p.y, 3);
}

}  // namespace
