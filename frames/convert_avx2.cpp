// The AVX2 loops of the conversion to RGB32: 32 pixels at a time, the SSE2
// loop's arithmetic on 16 pixels in each 128-bit half. Built with AVX2 enabled
// for this file only and called only where the processor runs it, so this file
// uses nothing but intrinsics (no inline function of a shared header, whose one
// kept copy could then hold AVX2 instructions).
#include "frames/convert_rows.h"
#include "frames/simd.h"

#if FRAMES_SSE2 && FRAMES_AVX2
#include <immintrin.h>

namespace frames::convert_rows {
namespace {

struct VectorCoefficients {
    __m256i y, rv, gu, gv, bu, bias, one, sign, opaque;

    explicit VectorCoefficients(const Coefficients& k)
        : y(_mm256_set1_epi16(static_cast<short>(k.y))),
          rv(_mm256_set1_epi16(static_cast<short>(k.rv))),
          gu(_mm256_set1_epi16(static_cast<short>(k.gu))),
          gv(_mm256_set1_epi16(static_cast<short>(k.gv))),
          bu(_mm256_set1_epi16(static_cast<short>(k.bu))),
          bias(_mm256_set1_epi16(static_cast<short>(k.bias))),
          one(_mm256_set1_epi16(1)),
          sign(_mm256_set1_epi16(static_cast<short>(0x8000))),
          opaque(_mm256_set1_epi8(static_cast<char>(0xFF))) {}
};

struct VectorChroma {
    __m256i r, g, b;  // eight samples' terms per half
};

// u, v: eight samples per half, each in the high byte of a 16-bit lane.
inline VectorChroma ChromaOf(const VectorCoefficients& k, __m256i u, __m256i v) {
    u = _mm256_xor_si256(u, k.sign);  // (U - 128) * 256
    v = _mm256_xor_si256(v, k.sign);
    return {_mm256_mulhi_epi16(v, k.rv),
            _mm256_add_epi16(
                _mm256_add_epi16(_mm256_mulhi_epi16(u, k.gu), _mm256_mulhi_epi16(v, k.gv)), k.one),
            _mm256_add_epi16(_mm256_srai_epi16(u, 1), _mm256_mulhi_epi16(u, k.bu))};
}

// Eight pixels per half: y holds Y * 256, r, g, b the chroma terms per pixel.
inline void Pixels8(const VectorCoefficients& k, __m256i y, __m256i r, __m256i g, __m256i b,
                    __m256i& rOut, __m256i& gOut, __m256i& bOut) {
    const __m256i l = _mm256_add_epi16(_mm256_mulhi_epu16(y, k.y), k.bias);
    rOut = _mm256_srai_epi16(_mm256_adds_epi16(l, r), kFraction);
    gOut = _mm256_srai_epi16(_mm256_sub_epi16(l, g), kFraction);
    bOut = _mm256_srai_epi16(_mm256_adds_epi16(l, b), kFraction);
}

// 32 pixels: the low half of each vector holds pixels 0-15, the high half
// pixels 16-31; yLo and yHi hold each half's first and last eight Y * 256.
inline void Store32(const VectorCoefficients& k, __m256i yLo, __m256i yHi, const VectorChroma& c,
                    std::uint8_t* out) {
    __m256i r0, g0, b0, r1, g1, b1;
    Pixels8(k, yLo, _mm256_unpacklo_epi16(c.r, c.r), _mm256_unpacklo_epi16(c.g, c.g),
            _mm256_unpacklo_epi16(c.b, c.b), r0, g0, b0);
    Pixels8(k, yHi, _mm256_unpackhi_epi16(c.r, c.r), _mm256_unpackhi_epi16(c.g, c.g),
            _mm256_unpackhi_epi16(c.b, c.b), r1, g1, b1);
    const __m256i r = _mm256_packus_epi16(r0, r1);
    const __m256i g = _mm256_packus_epi16(g0, g1);
    const __m256i b = _mm256_packus_epi16(b0, b1);
    const __m256i bgLo = _mm256_unpacklo_epi8(b, g);
    const __m256i bgHi = _mm256_unpackhi_epi8(b, g);
    const __m256i rxLo = _mm256_unpacklo_epi8(r, k.opaque);
    const __m256i rxHi = _mm256_unpackhi_epi8(r, k.opaque);
    // Pixels 0-3, 4-7, 8-11, 12-15 in the low halves, 16-31 in the high ones.
    const __m256i q0 = _mm256_unpacklo_epi16(bgLo, rxLo);
    const __m256i q1 = _mm256_unpackhi_epi16(bgLo, rxLo);
    const __m256i q2 = _mm256_unpacklo_epi16(bgHi, rxHi);
    const __m256i q3 = _mm256_unpackhi_epi16(bgHi, rxHi);
    auto* p = reinterpret_cast<__m256i*>(out);
    _mm256_storeu_si256(p, _mm256_permute2x128_si256(q0, q1, 0x20));
    _mm256_storeu_si256(p + 1, _mm256_permute2x128_si256(q2, q3, 0x20));
    _mm256_storeu_si256(p + 2, _mm256_permute2x128_si256(q0, q1, 0x31));
    _mm256_storeu_si256(p + 3, _mm256_permute2x128_si256(q2, q3, 0x31));
}

inline __m256i Load32(const std::uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
// Sixteen chroma bytes, eight per half, each into a lane's high byte.
inline __m256i Samples16(const std::uint8_t* p) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return _mm256_slli_epi16(_mm256_cvtepu8_epi16(bytes), 8);
}

}  // namespace

void PlanarAvx2(const Coefficients& k, const std::uint8_t* y, const std::uint8_t* u,
                const std::uint8_t* v, int uStep, int begin, int width, std::uint8_t* out) {
    const VectorCoefficients vk(k);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i high = _mm256_set1_epi16(static_cast<short>(0xFF00));
    int x = begin;
    for (; x + 32 <= width; x += 32) {
        const __m256i yy = Load32(y + x);
        __m256i u16, v16;
        if (uStep == 1) {
            u16 = Samples16(u + x / 2);
            v16 = Samples16(v + x / 2);
        } else {
            const __m256i uv = Load32(u + x);
            u16 = _mm256_slli_epi16(uv, 8);
            v16 = _mm256_and_si256(uv, high);
        }
        Store32(vk, _mm256_unpacklo_epi8(zero, yy), _mm256_unpackhi_epi8(zero, yy),
                ChromaOf(vk, u16, v16), out + 4 * x);
    }
    PlanarSse2(k, y, u, v, uStep, x, width, out);
}

void Yuy2Avx2(const Coefficients& k, const std::uint8_t* in, int begin, int width,
              std::uint8_t* out) {
    const VectorCoefficients vk(k);
    const __m256i high = _mm256_set1_epi16(static_cast<short>(0xFF00));
    int x = begin;
    for (; x + 32 <= width; x += 32) {
        const __m256i a = Load32(in + 2 * x);
        const __m256i b = Load32(in + 2 * x + 32);
        // Pixels 0-7 | 16-23 and 8-15 | 24-31.
        const __m256i p0 = _mm256_permute2x128_si256(a, b, 0x20);
        const __m256i p1 = _mm256_permute2x128_si256(a, b, 0x31);
        const __m256i uv = _mm256_packus_epi16(_mm256_srli_epi16(p0, 8), _mm256_srli_epi16(p1, 8));
        Store32(vk, _mm256_slli_epi16(p0, 8), _mm256_slli_epi16(p1, 8),
                ChromaOf(vk, _mm256_slli_epi16(uv, 8), _mm256_and_si256(uv, high)), out + 4 * x);
    }
    Yuy2Sse2(k, in, x, width, out);
}

}  // namespace frames::convert_rows

#endif
