// The SSE2 loops of the conversion to RGB32: 16 pixels at a time.
#include "frames/convert_rows.h"
#include "frames/simd.h"

#if FRAMES_SSE2

namespace frames::convert_rows {
namespace {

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

}  // namespace

void PlanarSse2(const Coefficients& k, const std::uint8_t* y, const std::uint8_t* u,
                const std::uint8_t* v, int uStep, int begin, int width, std::uint8_t* out) {
    const VectorCoefficients vk(k);
    const __m128i zero = _mm_setzero_si128();
    const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF00));
    int x = begin;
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
    PlanarPortable(k, y, u, v, uStep, x, width, out);
}

void Yuy2Sse2(const Coefficients& k, const std::uint8_t* in, int begin, int width,
              std::uint8_t* out) {
    const VectorCoefficients vk(k);
    const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF00));
    int x = begin;
    for (; x + 16 <= width; x += 16) {
        const __m128i p0 = Load16(in + 2 * x);
        const __m128i p1 = Load16(in + 2 * x + 16);
        // U0 V0 U1 V1 ... as bytes, then each into a lane's high byte.
        const __m128i uv = _mm_packus_epi16(_mm_srli_epi16(p0, 8), _mm_srli_epi16(p1, 8));
        Store16(vk, _mm_slli_epi16(p0, 8), _mm_slli_epi16(p1, 8),
                ChromaOf(vk, _mm_slli_epi16(uv, 8), _mm_and_si128(uv, high)), out + 4 * x);
    }
    Yuy2Portable(k, in, x, width, out);
}

}  // namespace frames::convert_rows

#endif
