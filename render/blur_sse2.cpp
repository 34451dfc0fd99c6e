// The SSE2 loops of the blurs: 8 or 16 pixels at a time.
#include "frames/simd.h"
#include "render/blur_rows.h"

#if FRAMES_SSE2

namespace render::blur_rows {
namespace {

inline __m128i Load(const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline __m128i Load(const std::uint16_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void Store(std::uint8_t* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}
inline void Store(std::uint16_t* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// ((sum + n / 2) * inverse) >> 16 in 16-bit lanes: sum + n / 2 stays below
// 2^16 and inverse below 2^15 for boxes of 3 taps and more.
inline __m128i Scale(__m128i sum, __m128i half, __m128i inverse) {
    return _mm_mulhi_epu16(_mm_add_epi16(sum, half), inverse);
}

}  // namespace

void BoxLineSse2(const std::uint8_t* line, int count, int r, std::uint8_t* out,
                 std::uint16_t* prefix) {
    const int n = 2 * r + 1, length = count + 2 * r;
    const __m128i zero = _mm_setzero_si128();
    // prefix[k] = line[0] + ... + line[k - 1], 8 at a time: three shifted adds
    // within the vector, then the total so far.
    prefix[0] = 0;
    __m128i total = zero;
    int k = 0;
    for (; k + 8 <= length; k += 8) {
        __m128i v =
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(line + k)), zero);
        v = _mm_add_epi16(v, _mm_slli_si128(v, 2));
        v = _mm_add_epi16(v, _mm_slli_si128(v, 4));
        v = _mm_add_epi16(v, _mm_slli_si128(v, 8));
        v = _mm_add_epi16(v, total);
        Store(prefix + k + 1, v);
        const __m128i last = _mm_shufflehi_epi16(v, 0xFF);
        total = _mm_unpackhi_epi64(last, last);
    }
    for (; k < length; ++k) prefix[k + 1] = static_cast<std::uint16_t>(prefix[k] + line[k]);

    const std::uint32_t inverse = BoxInverse(n);
    const __m128i half = _mm_set1_epi16(static_cast<short>(n / 2));
    const __m128i scale = _mm_set1_epi16(static_cast<short>(inverse));
    int x = 0;
    for (; x + 16 <= count; x += 16) {
        const __m128i lo = _mm_sub_epi16(Load(prefix + x + n), Load(prefix + x));
        const __m128i hi = _mm_sub_epi16(Load(prefix + x + 8 + n), Load(prefix + x + 8));
        Store(out + x, _mm_packus_epi16(Scale(lo, half, scale), Scale(hi, half, scale)));
    }
    for (; x < count; ++x) {
        const std::uint32_t sum = static_cast<std::uint16_t>(prefix[x + n] - prefix[x]);
        out[x] = static_cast<std::uint8_t>(((sum + n / 2) * inverse) >> 16);
    }
}

void BoxColumnsSse2(std::uint16_t* sums, const std::uint8_t* in, const std::uint8_t* leaving,
                    std::uint8_t* out, int from, int to, int n) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi16(static_cast<short>(n / 2));
    const __m128i scale = _mm_set1_epi16(static_cast<short>(BoxInverse(n)));
    int x = from;
    for (; x + 16 <= to; x += 16) {
        const __m128i add = Load(in + x), sub = Load(leaving + x);
        const __m128i lo = _mm_add_epi16(Load(sums + x), _mm_unpacklo_epi8(add, zero));
        const __m128i hi = _mm_add_epi16(Load(sums + x + 8), _mm_unpackhi_epi8(add, zero));
        Store(out + x, _mm_packus_epi16(Scale(lo, half, scale), Scale(hi, half, scale)));
        Store(sums + x, _mm_sub_epi16(lo, _mm_unpacklo_epi8(sub, zero)));
        Store(sums + x + 8, _mm_sub_epi16(hi, _mm_unpackhi_epi8(sub, zero)));
    }
    BoxColumnsPortable(sums, in, leaving, out, x, to, n);
}

void Taps3Sse2(const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t* c,
               std::uint8_t* out, int from, int to, int side, int shift) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i sides = _mm_set1_epi16(static_cast<short>(side));
    const __m128i centre = _mm_set1_epi16(static_cast<short>((1 << shift) - 2 * side));
    const __m128i half = _mm_set1_epi16(static_cast<short>((1 << shift) >> 1));
    const __m128i count = _mm_cvtsi32_si128(shift);
    auto taps = [&](__m128i av, __m128i bv, __m128i cv) {
        const __m128i t = _mm_add_epi16(_mm_mullo_epi16(_mm_add_epi16(av, cv), sides),
                                        _mm_add_epi16(_mm_mullo_epi16(bv, centre), half));
        return _mm_srl_epi16(t, count);
    };
    int x = from;
    for (; x + 16 <= to; x += 16) {
        const __m128i av = Load(a + x), bv = Load(b + x), cv = Load(c + x);
        const __m128i lo = taps(_mm_unpacklo_epi8(av, zero), _mm_unpacklo_epi8(bv, zero),
                                _mm_unpacklo_epi8(cv, zero));
        const __m128i hi = taps(_mm_unpackhi_epi8(av, zero), _mm_unpackhi_epi8(bv, zero),
                                _mm_unpackhi_epi8(cv, zero));
        Store(out + x, _mm_packus_epi16(lo, hi));
    }
    Taps3Portable(a, b, c, out, x, to, side, shift);
}

}  // namespace render::blur_rows

#endif
