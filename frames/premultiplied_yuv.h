// Premultiplied colours into limited-range YUV samples in fixed point, as
// blending converts them: the overlay blend and the coverage-image blend share
// these figures, so one colour gives the same samples through either.
#pragma once

#include <algorithm>
#include <cstdint>

#include "frames/yuv_matrix.h"

namespace frames::premultiplied_yuv {

// 1.0 of a byte, so that sums over a chroma block stay exact before the one
// rounding.
constexpr int kShift = 16;
constexpr long long kOne = 1LL << kShift;

// Weights of B, G, R and alpha per sample.
struct FixedMatrix {
    int y[4];
    int u[4];
    int v[4];
};

FixedMatrix FixedMatrixFor(YuvMatrix matrix);

// One sample of a premultiplied 0xAARRGGBB pixel, in kOne units.
inline long long Apply(const int (&c)[4], std::uint32_t px) {
    return static_cast<long long>(c[0]) * (px & 0xFF) +
           static_cast<long long>(c[1]) * ((px >> 8) & 0xFF) +
           static_cast<long long>(c[2]) * ((px >> 16) & 0xFF) +
           static_cast<long long>(c[3]) * (px >> 24);
}

// Integer division rounding half away from zero (den > 0).
inline long long RoundDiv(long long num, long long den) {
    return num >= 0 ? (num + den / 2) / den : -((-num + den / 2) / den);
}

inline std::uint8_t ClampByte(long long v) {
    return static_cast<std::uint8_t>(std::clamp<long long>(v, 0, 255));
}

}  // namespace frames::premultiplied_yuv
