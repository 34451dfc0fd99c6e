/*
 * Turns a decoded picture into RGB32 row by row, or rewrites an I420 picture as YV12. The
 * conversion derives its fixed-point coefficients and picks a set of row loops once per call, then
 * hands each YUV row's pointers to the chosen loop, which starts at pixel 0 and finishes the row.
 * PlaneRow resolves strides, plane offsets and bottom-up storage, so both functions count rows
 * from the top. No state is kept between calls.
 */
#include "frames/convert.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "frames/convert_rows.h"
#include "frames/frame_planes.h"
#include "frames/simd.h"
#include "frames/yuv_matrix.h"

namespace frames {
namespace {

using convert_rows::Coefficients;
using convert_rows::kFraction;

// Folds the limited-range expansion into the factors that turn luma and chroma into R, G and B.
// G's two terms are divided by kg because G is what remains of Y once the weighted shares of R and
// B are taken out.
Coefficients CoefficientsFor(int height) {
    const LumaWeights w = WeightsOf(MatrixForHeight(height));
    const double kg = 1.0 - w.kr - w.kb;
    const double ys = 255.0 / 219.0;
    const double cs = 255.0 / 224.0;
    // A product of a sample * 256 and c * 2^14, high half, is sample * c * 64.
    auto fix = [](double c, int bits) { return static_cast<int>(std::lround(c * (1 << bits))); };
    Coefficients k{};
    // 8 + kFraction is 14 bits, so y is round(255 / 219 * 16384) = 19077, and bias comes to -1192
    // + 32 + 1 = -1159. With neutral chroma, Y = 16 gives 1192 - 1159 = 33, which shifts down to
    // 0, and Y = 235 gives 17512 - 1159 = 16353, which shifts down to 255.
    k.y = fix(ys, 8 + kFraction);
    k.rv = fix(cs * 2.0 * (1.0 - w.kr), 8 + kFraction);
    k.gu = fix(cs * 2.0 * (1.0 - w.kb) * w.kb / kg, 8 + kFraction);
    k.gv = fix(cs * 2.0 * (1.0 - w.kr) * w.kr / kg, 8 + kFraction);
    // B's coefficient (2.0 to 2.12) does not fit a signed 16-bit multiplier:
    // 2 (U - 128) is added exactly and only the rest is multiplied.
    k.bu = fix(cs * 2.0 * (1.0 - w.kb) - 2.0, 8 + kFraction);
    // Rounding half a step, and half a unit back for each floored product
    // (G's two subtracted products get theirs in ChromaOf).
    k.bias = -fix(16.0 * ys, kFraction) + (1 << (kFraction - 1)) + 1;
    return k;
}

using PlanarRow = void (*)(const Coefficients& k, const std::uint8_t* y, const std::uint8_t* u,
                           const std::uint8_t* v, int uStep, int begin, int width,
                           std::uint8_t* out);
using Yuy2Row = void (*)(const Coefficients& k, const std::uint8_t* in, int begin, int width,
                         std::uint8_t* out);

struct RowKernels {
    PlanarRow planar;
    Yuy2Row yuy2;
};

// The AVX2 pair needs SSE2 built as well, because its loops pass the end of a row to the SSE2
// ones. A level whose loops are not built gets the portable pair.
RowKernels KernelsFor(SimdLevel level) {
    switch (level) {
#if FRAMES_SSE2 && FRAMES_AVX2
        case SimdLevel::Avx2:
            return {convert_rows::PlanarAvx2, convert_rows::Yuy2Avx2};
#endif
#if FRAMES_SSE2
        case SimdLevel::Sse2:
            return {convert_rows::PlanarSse2, convert_rows::Yuy2Sse2};
#endif
        default:
            return {convert_rows::PlanarPortable, convert_rows::Yuy2Portable};
    }
}

}  // namespace

// A destination that is not RGB32, or an empty common area, returns with dst untouched and no
// error reported.
void ConvertToRgb32(const std::uint8_t* src, const FrameLayout& srcLayout, std::uint8_t* dst,
                    const FrameLayout& dstLayout) {
    if (dstLayout.format != PixelFormat::Rgb32) return;
    const int width = std::min(srcLayout.width, dstLayout.width);
    const int height = std::min(srcLayout.height, dstLayout.height);
    if (width <= 0 || height <= 0) return;
    // The source's full height picks the matrix, not the clipped height, so a smaller destination
    // does not change the colours.
    const Coefficients k = CoefficientsFor(srcLayout.height);
    const RowKernels rows = KernelsFor(ActiveSimdLevel());
    for (int y = 0; y < height; ++y) {
        std::uint8_t* out = PlaneRow(dst, dstLayout, 0, y);
        switch (srcLayout.format) {
            // Copied row by row because stride and row order may differ between the sides. The
            // fourth byte is carried over as it is, whereas YUV input gets 255 there.
            case PixelFormat::Rgb32:
                std::memcpy(out, PlaneRow(src, srcLayout, 0, y),
                            4 * static_cast<std::size_t>(width));
                break;
            case PixelFormat::Yuy2:
                rows.yuy2(k, PlaneRow(src, srcLayout, 0, y), 0, width, out);
                break;
            case PixelFormat::Nv12: {
                // Two luma rows share a chroma row. V follows U in each pair, hence uv + 1 and a
                // step of 2.
                const std::uint8_t* uv = PlaneRow(src, srcLayout, 1, y / 2);
                rows.planar(k, PlaneRow(src, srcLayout, 0, y), uv, uv + 1, 2, 0, width, out);
                break;
            }
            case PixelFormat::I420:
            case PixelFormat::Yv12: {
                // Planes are numbered in memory order, so U is 1 in I420 and 2 in YV12; 3 - uPlane
                // is then V.
                const int uPlane = srcLayout.format == PixelFormat::I420 ? 1 : 2;
                rows.planar(k, PlaneRow(src, srcLayout, 0, y),
                            PlaneRow(src, srcLayout, uPlane, y / 2),
                            PlaneRow(src, srcLayout, 3 - uPlane, y / 2), 1, 0, width, out);
                break;
            }
        }
    }
}

void I420ToYv12(const std::uint8_t* src, const FrameLayout& srcLayout, std::uint8_t* dst,
                const FrameLayout& dstLayout) {
    if (srcLayout.format != PixelFormat::I420 || dstLayout.format != PixelFormat::Yv12) return;
    const int width = std::min(srcLayout.width, dstLayout.width);
    const int height = std::min(srcLayout.height, dstLayout.height);
    if (width <= 0 || height <= 0) return;
    auto copyPlane = [&](int from, int to, int rowBytes, int rows) {
        for (int y = 0; y < rows; ++y)
            std::memcpy(PlaneRow(dst, dstLayout, to, y), PlaneRow(src, srcLayout, from, y),
                        static_cast<std::size_t>(rowBytes));
    };
    copyPlane(0, 0, width, height);
    // Rounding up keeps the last chroma sample of odd sizes: a 5 x 5 picture copies 3 x 3.
    copyPlane(1, 2, (width + 1) / 2, (height + 1) / 2);
    copyPlane(2, 1, (width + 1) / 2, (height + 1) / 2);
}

}  // namespace frames
