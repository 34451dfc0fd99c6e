#include "render/transform.h"

#include <cmath>
#include <numbers>

namespace render {

Vec2 Matrix3::Apply(Vec2 p) const {
    double w = m[6] * p.x + m[7] * p.y + m[8];
    // A point behind the viewer is pushed to just in front, as far as it goes.
    if (w < 1e-3) w = 1e-3;
    return {(m[0] * p.x + m[1] * p.y + m[2]) / w, (m[3] * p.x + m[4] * p.y + m[5]) / w};
}

Matrix3 operator*(const Matrix3& a, const Matrix3& b) {
    Matrix3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double s = 0;
            for (int k = 0; k < 3; ++k) s += a.m[i * 3 + k] * b.m[k * 3 + j];
            r.m[i * 3 + j] = s;
        }
    return r;
}

Matrix3 TransformMatrix(const TextTransform& t) {
    const double k = std::numbers::pi / 180;
    const double cz = std::cos(t.rotZ * k), sz = std::sin(t.rotZ * k);
    const double cx = std::cos(t.rotX * k), sx = std::sin(t.rotX * k);
    const double cy = std::cos(t.rotY * k), sy = std::sin(t.rotY * k);
    // Rows give (x, y, z) of the rotated point from (x, y, 1) about the origin:
    // \frz in the plane, then \frx about the horizontal axis, then \fry about
    // the vertical one.
    const double zx[2] = {cz, sz};                    // x after \frz: cz * x + sz * y
    const double zy[2] = {-sz, cz};                   // y after \frz
    const double xy[2] = {zy[0] * cx, zy[1] * cx};    // y after \frx
    const double xz[2] = {-zy[0] * sx, -zy[1] * sx};  // z after \frx: the top goes away
    const double yx[2] = {zx[0] * cy - xz[0] * sy, zx[1] * cy - xz[1] * sy};
    const double yz[2] = {zx[0] * sy + xz[0] * cy, zx[1] * sy + xz[1] * cy};
    const double d = t.distance > 1 ? t.distance : 1;
    // Projection: (x, y) * d / (d + z), back at the origin.
    const Matrix3 rotate{{yx[0], yx[1], 0, xy[0], xy[1], 0, yz[0] / d, yz[1] / d, 1}};
    const Matrix3 shear{{1, t.shearX, 0, t.shearY, 1, 0, 0, 0, 1}};
    return Matrix3::Translate(t.origin.x, t.origin.y) * rotate *
           Matrix3::Translate(t.shearOrigin.x - t.origin.x, t.shearOrigin.y - t.origin.y) * shear *
           Matrix3::Translate(-t.shearOrigin.x, -t.shearOrigin.y);
}

}  // namespace render
