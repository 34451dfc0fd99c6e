/*
 * Turns a matrix's two luma weights into the fixed-point weights that Apply multiplies by a
 * premultiplied pixel's bytes.
 */
#include "frames/premultiplied_yuv.h"

#include <cmath>

namespace frames::premultiplied_yuv {

FixedMatrix FixedMatrixFor(YuvMatrix matrix) {
    const LumaWeights w = WeightsOf(matrix);
    const double kg = 1.0 - w.kr - w.kb;
    const double ys = 219.0 / 255.0;
    const double cs = 224.0 / 255.0;
    auto fix = [](double c) { return static_cast<int>(std::lround(c * kOne)); };
    FixedMatrix m{};
    m.y[0] = fix(ys * w.kb);
    m.y[1] = fix(ys * kg);
    m.y[2] = fix(ys * w.kr);
    // The offset goes with alpha because the colours are premultiplied: alpha 255 adds about 16,
    // and a clear pixel adds nothing.
    m.y[3] = fix(16.0 / 255.0);
    const double ub = 2.0 * (1.0 - w.kb);
    m.u[0] = fix(cs * 0.5);
    m.u[1] = fix(-cs * kg / ub);
    m.u[2] = fix(-cs * w.kr / ub);
    m.u[3] = fix(128.0 / 255.0);
    const double vr = 2.0 * (1.0 - w.kr);
    m.v[0] = fix(-cs * w.kb / vr);
    m.v[1] = fix(-cs * kg / vr);
    m.v[2] = fix(cs * 0.5);
    m.v[3] = fix(128.0 / 255.0);
    return m;
}

}  // namespace frames::premultiplied_yuv
