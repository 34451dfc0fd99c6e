/*
 * Converts video frames to 32-bit BGRX pixels, and copies I420 frames to YV12 by exchanging their
 * chroma planes. ConvertToRgb32 works out fixed-point coefficients once per frame, then walks the
 * rows both layouts share and hands each YUV row to PlanarRow or Yuy2Row. Where SSE2 is available
 * these send blocks of pixels through Store8 and leave the rest of the row to PixelToRgb. Both
 * paths do the same integer arithmetic, so a change to one has to be made in the other, or the end
 * of a row takes a different tint.
 */
#include "subtitles/convert.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "subtitles/frame_planes.h"
#include "subtitles/simd.h"
#include "subtitles/yuv_matrix.h"

namespace subtitles {
namespace {

// Fixed point with 13 fraction bits: the largest coefficient (about 2.1 for
// blue) still fits the signed 16-bit multipliers of the vector path.
constexpr int kShift = 13;
// Half a unit at 13 fraction bits, 4096, added before the right shift so that results round to
// nearest instead of downward.
constexpr int kRound = 1 << (kShift - 1);

struct Coefficients {
    int y;   // per (Y - 16)
    int rv;  // R per (V - 128)
    int gu;  // G per (U - 128), subtracted
    int gv;  // G per (V - 128), subtracted
    int bu;  // B per (U - 128)
};

// Video-range luma spans 219 steps and chroma 224; both are stretched to 255. For example 255 /
// 219 becomes 9539, so Y 235 gives 219 * 9539 + 4096 = 2093137, which shifts down to 255, and Y 16
// gives 0.
Coefficients CoefficientsFor(int height) {
    const LumaWeights w = WeightsOf(MatrixForHeight(height));
    const double kg = 1.0 - w.kr - w.kb;
    const double c = 255.0 / 224.0;
    auto fix = [](double v) { return static_cast<int>(std::lround(v * (1 << kShift))); };
    return {fix(255.0 / 219.0), fix(c * 2.0 * (1.0 - w.kr)),
            fix(c * 2.0 * (1.0 - w.kb) * w.kb / kg), fix(c * 2.0 * (1.0 - w.kr) * w.kr / kg),
            fix(c * 2.0 * (1.0 - w.kb))};
}

// Strong colours and samples outside the nominal range land below 0 or above 255; the cast alone
// would wrap them.
inline std::uint8_t Clamp(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

// The rounding term goes into yy once and so reaches all three channels. A negative sum shifts
// toward minus infinity, as in the vector path, before it is clamped.
inline void PixelToRgb(const Coefficients& k, int y, int u, int v, std::uint8_t* out) {
    const int yy = (y - 16) * k.y + kRound;
    u -= 128;
    v -= 128;
    out[0] = Clamp((yy + k.bu * u) >> kShift);
    out[1] = Clamp((yy - k.gu * u - k.gv * v) >> kShift);
    out[2] = Clamp((yy + k.rv * v) >> kShift);
    out[3] = 255;
}

#if SUBTITLES_SSE2
// Laid out for _mm_madd_epi16, which multiplies 16-bit lanes and adds neighbouring products into
// one 32-bit lane. Green has three terms, one too many for a pair, so it is split into y0 and uv
// and summed afterwards.
struct VectorCoefficients {
    __m128i yv;  // (y, rv) pairs
    __m128i yu;  // (y, bu)
    __m128i y0;  // (y, 0)
    __m128i uv;  // (-gu, -gv)
    __m128i round;
    __m128i opaque;
    __m128i luma0;
    __m128i chroma0;

    explicit VectorCoefficients(const Coefficients& k)
        : yv(Pairs(k.y, k.rv)),
          yu(Pairs(k.y, k.bu)),
          y0(Pairs(k.y, 0)),
          uv(Pairs(-k.gu, -k.gv)),
          round(_mm_set1_epi32(kRound)),
          opaque(_mm_set1_epi8(static_cast<char>(0xFF))),
          luma0(_mm_set1_epi16(16)),
          chroma0(_mm_set1_epi16(128)) {}

    // lo meets the first operand of the unpack and hi the second. Masking lo keeps the sign bits
    // of a negative value such as -gu out of hi.
    static __m128i Pairs(int lo, int hi) {
        return _mm_set1_epi32(static_cast<int>((static_cast<unsigned>(hi) << 16) |
                                               (static_cast<unsigned>(lo) & 0xFFFF)));
    }
};

// Four 32-bit results of one channel, from pairs of 16-bit inputs.
inline __m128i Channel(__m128i a, __m128i b, __m128i coef, const VectorCoefficients& k) {
    return _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(a, b), coef), k.round),
                          kShift);
}

// Eight pixels: y, u, v hold the 8-bit samples in 16-bit lanes (chroma already
// repeated per pixel). Writes 32 bytes of BGRX.
inline void Store8(const VectorCoefficients& k, __m128i y, __m128i u, __m128i v,
                   std::uint8_t* out) {
    y = _mm_sub_epi16(y, k.luma0);
    u = _mm_sub_epi16(u, k.chroma0);
    v = _mm_sub_epi16(v, k.chroma0);
    // Channel reads the lower four lanes, so the upper four pixels are moved down for a second
    // pass.
    const __m128i yh = _mm_unpackhi_epi64(y, y);
    const __m128i uh = _mm_unpackhi_epi64(u, u);
    const __m128i vh = _mm_unpackhi_epi64(v, v);
    // The shifted sums stay within a few hundred of 0..255, so packing to 16 bits loses nothing;
    // the unsigned pack to 8 bits further down does the work of Clamp.
    const __m128i r = _mm_packs_epi32(Channel(y, v, k.yv, k), Channel(yh, vh, k.yv, k));
    const __m128i b = _mm_packs_epi32(Channel(y, u, k.yu, k), Channel(yh, uh, k.yu, k));
    const __m128i gy0 = _mm_madd_epi16(_mm_unpacklo_epi16(y, u), k.y0);
    const __m128i gy1 = _mm_madd_epi16(_mm_unpacklo_epi16(yh, uh), k.y0);
    const __m128i gc0 = _mm_madd_epi16(_mm_unpacklo_epi16(u, v), k.uv);
    const __m128i gc1 = _mm_madd_epi16(_mm_unpacklo_epi16(uh, vh), k.uv);
    const __m128i g =
        _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(gy0, gc0), k.round), kShift),
                        _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(gy1, gc1), k.round), kShift));
    // Interleaving bytes gives B G and R 255 pairs; interleaving those pairs as 16-bit units gives
    // B G R 255 per pixel.
    const __m128i bg = _mm_unpacklo_epi8(_mm_packus_epi16(b, b), _mm_packus_epi16(g, g));
    const __m128i rx = _mm_unpacklo_epi8(_mm_packus_epi16(r, r), k.opaque);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(bg, rx));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi16(bg, rx));
}

inline __m128i Load16(const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
#endif

// One row of 4:2:0 planar or semi-planar input. `uStep` is the distance
// between successive U (and V) samples: 1 planar, 2 for NV12's pairs.
void PlanarRow(const Coefficients& k, const std::uint8_t* y, const std::uint8_t* u,
               const std::uint8_t* v, int uStep, int width, std::uint8_t* out) {
    int x = 0;
#if SUBTITLES_SSE2
    const VectorCoefficients vk(k);
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = _mm_set1_epi16(0xFF);
    // Taking whole blocks keeps the loads inside the row: a width of 20 runs once here and leaves
    // four pixels to the scalar loop.
    for (; x + 16 <= width; x += 16) {
        const __m128i yy = Load16(y + x);
        __m128i u16, v16;  // eight chroma samples in 16-bit lanes
        if (uStep == 1) {
            u16 = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + x / 2)),
                                    zero);
            v16 = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + x / 2)),
                                    zero);
        } else {
            // x pixels cover x / 2 two-byte pairs, hence the offset x. U is the low byte of each
            // lane and V the high one, so v is not read here and must be u + 1.
            const __m128i uv = Load16(u + x);
            u16 = _mm_and_si128(uv, low);
            v16 = _mm_srli_epi16(uv, 8);
        }
        // Unpacking chroma with itself gives U0 U0 U1 U1, one sample for two neighbouring pixels.
        Store8(vk, _mm_unpacklo_epi8(yy, zero), _mm_unpacklo_epi16(u16, u16),
               _mm_unpacklo_epi16(v16, v16), out + 4 * x);
        Store8(vk, _mm_unpackhi_epi8(yy, zero), _mm_unpackhi_epi16(u16, u16),
               _mm_unpackhi_epi16(v16, v16), out + 4 * x + 32);
    }
#endif
    // In an odd width the last pixel has a chroma sample to itself: width 5 reads samples 0, 0, 1,
    // 1 and 2.
    for (; x < width; ++x) {
        const int c = (x / 2) * uStep;
        PixelToRgb(k, y[x], u[c], v[c], out + 4 * x);
    }
}

// Four bytes, Y0 U Y1 V, describe two pixels. An odd width still reads V from its last group, so a
// row must hold (width + 1) / 2 whole groups.
void Yuy2Row(const Coefficients& k, const std::uint8_t* in, int width, std::uint8_t* out) {
    int x = 0;
#if SUBTITLES_SSE2
    const VectorCoefficients vk(k);
    const __m128i low = _mm_set1_epi16(0xFF);
    for (; x + 8 <= width; x += 8) {
        const __m128i px = Load16(in + 2 * x);
        const __m128i c = _mm_srli_epi16(px, 8);  // U0 V0 U1 V1 ...
        const __m128i u = _mm_shufflehi_epi16(_mm_shufflelo_epi16(c, _MM_SHUFFLE(2, 2, 0, 0)),
                                              _MM_SHUFFLE(2, 2, 0, 0));
        const __m128i v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(c, _MM_SHUFFLE(3, 3, 1, 1)),
                                              _MM_SHUFFLE(3, 3, 1, 1));
        Store8(vk, _mm_and_si128(px, low), u, v, out + 4 * x);
    }
#endif
    for (; x < width; ++x) {
        const std::uint8_t* macro = in + 4 * (x / 2);
        PixelToRgb(k, in[2 * x], macro[1], macro[3], out + 4 * x);
    }
}

}  // namespace

void ConvertToRgb32(const std::uint8_t* src, const FrameLayout& srcLayout, std::uint8_t* dst,
                    const FrameLayout& dstLayout) {
    if (dstLayout.format != PixelFormat::Rgb32) return;
    const int width = std::min(srcLayout.width, dstLayout.width);
    const int height = std::min(srcLayout.height, dstLayout.height);
    if (width <= 0 || height <= 0) return;
    // The full source height picks the matrix, not the clipped height, so a smaller destination
    // does not change the colours.
    const Coefficients k = CoefficientsFor(srcLayout.height);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* out = PlaneRow(dst, dstLayout, 0, y);
        switch (srcLayout.format) {
            case PixelFormat::Rgb32:
                // The fourth byte is copied as it stands, whereas the YUV rows write 255.
                std::memcpy(out, PlaneRow(src, srcLayout, 0, y),
                            4 * static_cast<std::size_t>(width));
                break;
            case PixelFormat::Yuy2:
                Yuy2Row(k, PlaneRow(src, srcLayout, 0, y), width, out);
                break;
            case PixelFormat::Nv12: {
                const std::uint8_t* uv = PlaneRow(src, srcLayout, 1, y / 2);
                PlanarRow(k, PlaneRow(src, srcLayout, 0, y), uv, uv + 1, 2, width, out);
                break;
            }
            case PixelFormat::I420:
            case PixelFormat::Yv12: {
                // Plane 1 holds U in I420 and V in YV12; 3 - uPlane is the other chroma plane.
                const int uPlane = srcLayout.format == PixelFormat::I420 ? 1 : 2;
                PlanarRow(k, PlaneRow(src, srcLayout, 0, y),
                          PlaneRow(src, srcLayout, uPlane, y / 2),
                          PlaneRow(src, srcLayout, 3 - uPlane, y / 2), 1, width, out);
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
    // Each row is looked up in its own layout, so the two frames need not share a row spacing.
    auto copyPlane = [&](int from, int to, int rowBytes, int rows) {
        for (int y = 0; y < rows; ++y)
            std::memcpy(PlaneRow(dst, dstLayout, to, y), PlaneRow(src, srcLayout, from, y),
                        static_cast<std::size_t>(rowBytes));
    };
    copyPlane(0, 0, width, height);
    // Rounding up keeps the last column and row of an odd size: 5 x 3 luma has 3 x 2 chroma
    // samples.
    copyPlane(1, 2, (width + 1) / 2, (height + 1) / 2);
    copyPlane(2, 1, (width + 1) / 2, (height + 1) / 2);
}

}  // namespace subtitles
