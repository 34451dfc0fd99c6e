// Projective maps of the plane: the text's scale, shear and the format's three
// rotations about an origin with perspective, as one 3x3 matrix.
#pragma once

#include "render/outline.h"

namespace render {

// Maps (x, y) to ((m[0]x + m[1]y + m[2]) / w, (m[3]x + m[4]y + m[5]) / w),
// w = m[6]x + m[7]y + m[8].
struct Matrix3 {
    double m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

    static Matrix3 Translate(double dx, double dy) { return {{1, 0, dx, 0, 1, dy, 0, 0, 1}}; }
    static Matrix3 Scale(double sx, double sy) { return {{sx, 0, 0, 0, sy, 0, 0, 0, 1}}; }
    Vec2 Apply(Vec2 p) const;
    bool Affine() const { return m[6] == 0 && m[7] == 0 && m[8] == 1; }
    // this after `first`: (A * B).Apply(p) == A.Apply(B.Apply(p)).
    friend Matrix3 operator*(const Matrix3& a, const Matrix3& b);
};

// Angles in degrees as scripts give them: \frz turns counter-clockwise on
// screen, \frx tips the top away from the viewer, \fry turns the right side
// away. Shear, before the rotations: x += shearX * y, y += shearY * x, from
// the shear origin.
struct TextTransform {
    double shearX = 0;
    double shearY = 0;
    double rotX = 0;
    double rotY = 0;
    double rotZ = 0;
    Vec2 origin;       // the rotation origin, in the same pixels as the points
    Vec2 shearOrigin;  // what the shear keeps in place: the text block's top-left
    // The viewer's distance from the picture's plane, in those pixels.
    double distance = 312.5;
};

// The map of layout pixels (text set upright, scaled) to the picture: shear
// and rotations about `origin`, then the perspective projection.
Matrix3 TransformMatrix(const TextTransform& t);

}  // namespace render
