#include "frames/convert.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "frames/frame_planes.h"
#include "frames/simd.h"
#include "frames/yuv_matrix.h"

namespace frames {
namespace {

// The arithmetic is 16-bit fixed point built on "high half of a 16 x 16
// multiply", so eight samples go through each vector operation. Samples enter
// shifted left by 8 (Y unsigned, U/V - 128 signed); each product comes out in
// units of 1/64 of an RGB step, floored. The scalar loop computes the very
// same integers, so every pixel of a row converts alike.
constexpr int kFraction = 6;

struct Coefficients {
    int y;     // Y * 256 -> 255/219 Y in 1/64 (unsigned multiply)
    int rv;    // (V - 128) * 256 -> R (signed multiply)
    int gu;    // (U - 128) * 256 -> G, subtracted
    int gv;    // (V - 128) * 256 -> G, subtracted
    int bu;    // (U - 128) * 256 -> the part of B beyond 2 (U - 128)
    int bias;  // -16 * 255/219 in 1/64, plus rounding for the final shift
};

Coefficients CoefficientsFor(int height) {
    const LumaWeights w = WeightsOf(MatrixForHeight(height));
    const double kg = 1.0 - w.kr - w.kb;
    const double ys = 255.0 / 219.0;
    const double cs = 255.0 / 224.0;
    // A product of a sample * 256 and c * 2^14, high half, is sample * c * 64.
    auto fix = [](double c, int bits) { return static_cast<int>(std::lround(c * (1 << bits))); };
    Coefficients k{};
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

inline int HighUnsigned(int a, int b) { return (a * b) >> 16; }
inline int HighSigned(int a, int b) { return (a * b) >> 16; }

inline std::uint8_t ToByte(int v) {
    return static_cast<std::uint8_t>(std::clamp(v >> kFraction, 0, 255));
}

// The chroma terms of one sample, shared by the pixels of its block.
struct ChromaTerms {
    int r, g, b;
};

inline ChromaTerms ChromaOf(const Coefficients& k, int u, int v) {
    const int su = (u - 128) * 256;
    const int sv = (v - 128) * 256;
    return {HighSigned(sv, k.rv), HighSigned(su, k.gu) + HighSigned(sv, k.gv) + 1,
            (su >> 1) + HighSigned(su, k.bu)};
}

inline void PixelToRgb(const Coefficients& k, int y, const ChromaTerms& c, std::uint8_t* out) {
    const int l = HighUnsigned(y * 256, k.y) + k.bias;
    // The vector path saturates at 16 bits where it matters only past 255.
    out[0] = ToByte(std::min(l + c.b, 32767));
    out[1] = ToByte(l - c.g);
    out[2] = ToByte(std::min(l + c.r, 32767));
    out[3] = 255;
}

#if FRAMES_SSE2
struct VectorCoefficients {
    __m128i y, rv, gu, gv, bu, bias, one, sign, opaque;

    explicit VectorCoefficients(const Coefficients& k)
        : y(_mm_set1_epi16(static_cast<short>(k.y))),
          rv(_mm_set1_epi16(static_cast<short>(k.rv))),
          gu(_mm_set1_epi16(static_cast<short>(k.gu))),
          gv(_mm_set1_epi16(static_cast<short>(k.gv))),
          bu(_mm_set1_epi16(static_cast<short>(k.bu))),
          bias(_mm_set1_epi16(static_cast<short>(k.bias))),
          one(_mm_set1_epi16(1)),
          sign(_mm_set1_epi16(static_cast<short>(0x8000))),
          opaque(_mm_set1_epi8(static_cast<char>(0xFF))) {}
};

struct VectorChroma {
    __m128i r, g, b;  // eight samples' terms
};

// u, v: eight samples, each in the high byte of a 16-bit lane.
inline VectorChroma ChromaOf(const VectorCoefficients& k, __m128i u, __m128i v) {
    u = _mm_xor_si128(u, k.sign);  // (U - 128) * 256
    v = _mm_xor_si128(v, k.sign);
    return {_mm_mulhi_epi16(v, k.rv),
            _mm_add_epi16(_mm_add_epi16(_mm_mulhi_epi16(u, k.gu), _mm_mulhi_epi16(v, k.gv)), k.one),
            _mm_add_epi16(_mm_srai_epi16(u, 1), _mm_mulhi_epi16(u, k.bu))};
}

// Eight pixels: y holds Y * 256, r, g, b the chroma terms per pixel. Returns
// B, G, R for eight pixels as 16-bit lanes packed to bytes in the low halves.
inline void Pixels8(const VectorCoefficients& k, __m128i y, __m128i r, __m128i g, __m128i b,
                    __m128i& rOut, __m128i& gOut, __m128i& bOut) {
    const __m128i l = _mm_add_epi16(_mm_mulhi_epu16(y, k.y), k.bias);
    rOut = _mm_srai_epi16(_mm_adds_epi16(l, r), kFraction);
    gOut = _mm_srai_epi16(_mm_sub_epi16(l, g), kFraction);
    bOut = _mm_srai_epi16(_mm_adds_epi16(l, b), kFraction);
}

// Sixteen pixels from Y * 256 in two halves and eight chroma samples' terms.
inline void Store16(const VectorCoefficients& k, __m128i yLo, __m128i yHi, const VectorChroma& c,
                    std::uint8_t* out) {
    __m128i r0, g0, b0, r1, g1, b1;
    Pixels8(k, yLo, _mm_unpacklo_epi16(c.r, c.r), _mm_unpacklo_epi16(c.g, c.g),
            _mm_unpacklo_epi16(c.b, c.b), r0, g0, b0);
    Pixels8(k, yHi, _mm_unpackhi_epi16(c.r, c.r), _mm_unpackhi_epi16(c.g, c.g),
            _mm_unpackhi_epi16(c.b, c.b), r1, g1, b1);
    const __m128i r = _mm_packus_epi16(r0, r1);
    const __m128i g = _mm_packus_epi16(g0, g1);
    const __m128i b = _mm_packus_epi16(b0, b1);
    const __m128i bgLo = _mm_unpacklo_epi8(b, g);
    const __m128i bgHi = _mm_unpackhi_epi8(b, g);
    const __m128i rxLo = _mm_unpacklo_epi8(r, k.opaque);
    const __m128i rxHi = _mm_unpackhi_epi8(r, k.opaque);
    auto* p = reinterpret_cast<__m128i*>(out);
    _mm_storeu_si128(p, _mm_unpacklo_epi16(bgLo, rxLo));
    _mm_storeu_si128(p + 1, _mm_unpackhi_epi16(bgLo, rxLo));
    _mm_storeu_si128(p + 2, _mm_unpacklo_epi16(bgHi, rxHi));
    _mm_storeu_si128(p + 3, _mm_unpackhi_epi16(bgHi, rxHi));
}

inline __m128i Load16(const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline __m128i Load8(const std::uint8_t* p) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}
#endif

// One row of 4:2:0 planar or semi-planar input. `uStep` is the distance
// between successive U (and V) samples: 1 planar, 2 for NV12's pairs.
void PlanarRow(const Coefficients& k, const std::uint8_t* y, const std::uint8_t* u,
               const std::uint8_t* v, int uStep, int width, std::uint8_t* out) {
    int x = 0;
#if FRAMES_SSE2
    const VectorCoefficients vk(k);
    const __m128i zero = _mm_setzero_si128();
    const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF00));
    for (; x + 16 <= width; x += 16) {
        const __m128i yy = Load16(y + x);
        __m128i u16, v16;  // eight chroma samples, each in a lane's high byte
        if (uStep == 1) {
            u16 = _mm_unpacklo_epi8(zero, Load8(u + x / 2));
            v16 = _mm_unpacklo_epi8(zero, Load8(v + x / 2));
        } else {
            const __m128i uv = Load16(u + x);
            u16 = _mm_slli_epi16(uv, 8);
            v16 = _mm_and_si128(uv, high);
        }
        Store16(vk, _mm_unpacklo_epi8(zero, yy), _mm_unpackhi_epi8(zero, yy),
                ChromaOf(vk, u16, v16), out + 4 * x);
    }
#endif
    for (; x < width; ++x) {
        const int c = (x / 2) * uStep;
        PixelToRgb(k, y[x], ChromaOf(k, u[c], v[c]), out + 4 * x);
    }
}

void Yuy2Row(const Coefficients& k, const std::uint8_t* in, int width, std::uint8_t* out) {
    int x = 0;
#if FRAMES_SSE2
    const VectorCoefficients vk(k);
    const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF00));
    for (; x + 16 <= width; x += 16) {
        const __m128i p0 = Load16(in + 2 * x);
        const __m128i p1 = Load16(in + 2 * x + 16);
        // U0 V0 U1 V1 ... as bytes, then each into a lane's high byte.
        const __m128i uv = _mm_packus_epi16(_mm_srli_epi16(p0, 8), _mm_srli_epi16(p1, 8));
        Store16(vk, _mm_slli_epi16(p0, 8), _mm_slli_epi16(p1, 8),
                ChromaOf(vk, _mm_slli_epi16(uv, 8), _mm_and_si128(uv, high)), out + 4 * x);
    }
#endif
    for (; x < width; ++x) {
        const std::uint8_t* macro = in + 4 * (x / 2);
        PixelToRgb(k, in[2 * x], ChromaOf(k, macro[1], macro[3]), out + 4 * x);
    }
}

}  // namespace

void ConvertToRgb32(const std::uint8_t* src, const FrameLayout& srcLayout, std::uint8_t* dst,
                    const FrameLayout& dstLayout) {
    if (dstLayout.format != PixelFormat::Rgb32) return;
    const int width = std::min(srcLayout.width, dstLayout.width);
    const int height = std::min(srcLayout.height, dstLayout.height);
    if (width <= 0 || height <= 0) return;
    const Coefficients k = CoefficientsFor(srcLayout.height);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* out = PlaneRow(dst, dstLayout, 0, y);
        switch (srcLayout.format) {
            case PixelFormat::Rgb32:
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
    auto copyPlane = [&](int from, int to, int rowBytes, int rows) {
        for (int y = 0; y < rows; ++y)
            std::memcpy(PlaneRow(dst, dstLayout, to, y), PlaneRow(src, srcLayout, from, y),
                        static_cast<std::size_t>(rowBytes));
    };
    copyPlane(0, 0, width, height);
    copyPlane(1, 2, (width + 1) / 2, (height + 1) / 2);
    copyPlane(2, 1, (width + 1) / 2, (height + 1) / 2);
}

}  // namespace frames
