// The AVX2 loops of the blurs: 16 or 32 pixels at a time. Built with AVX2
// enabled for this file only and called only where the processor runs it, so
// this file uses nothing but intrinsics (no inline function of a shared header,
// whose one kept copy could then hold AVX2 instructions).
#include "frames/simd.h"
#include "render/blur_rows.h"

#if FRAMES_SSE2 && FRAMES_AVX2
#include <immintrin.h>

namespace render::blur_rows {
namespace {

inline __m256i Widen(const std::uint8_t* p) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}
inline __m256i Load(const std::uint16_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
inline void Store(std::uint16_t* p, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}
// Two vectors of 16-bit lanes as 32 bytes in order (the pack works per half).
inline void Store(std::uint8_t* p, __m256i lo, __m256i hi) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p),
                        _mm256_permute4x64_epi64(_mm256_packus_epi16(lo, hi), 0xD8));
}
inline void Store(std::uint8_t* p, __m256i v) {
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(v, v), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(packed));
}
inline __m256i Scale(__m256i sum, __m256i half, __m256i inverse) {
    return _mm256_mulhi_epu16(_mm256_add_epi16(sum, half), inverse);
}

}  // namespace

void BoxLineAvx2(const std::uint8_t* line, int count, int r, std::uint8_t* out,
                 std::uint16_t* prefix) {
    const int n = 2 * r + 1, length = count + 2 * r;
    // Each half's last lane, spread over its half.
    const __m256i lastOfHalf = _mm256_set1_epi16(0x0F0E);
    prefix[0] = 0;
    __m256i total = _mm256_setzero_si256();
    int k = 0;
    for (; k + 16 <= length; k += 16) {
        __m256i v = Widen(line + k);
        v = _mm256_add_epi16(v, _mm256_slli_si256(v, 2));
        v = _mm256_add_epi16(v, _mm256_slli_si256(v, 4));
        v = _mm256_add_epi16(v, _mm256_slli_si256(v, 8));
        // The low half's total into the high half, then the total so far.
        const __m256i low = _mm256_shuffle_epi8(v, lastOfHalf);
        v = _mm256_add_epi16(v, _mm256_permute2x128_si256(low, low, 0x08));
        v = _mm256_add_epi16(v, total);
        Store(prefix + k + 1, v);
        const __m256i high = _mm256_shuffle_epi8(v, lastOfHalf);
        total = _mm256_permute2x128_si256(high, high, 0x11);
    }
    for (; k < length; ++k) prefix[k + 1] = static_cast<std::uint16_t>(prefix[k] + line[k]);

    const std::uint32_t inverse = BoxInverse(n);
    const __m256i half = _mm256_set1_epi16(static_cast<short>(n / 2));
    const __m256i scale = _mm256_set1_epi16(static_cast<short>(inverse));
    int x = 0;
    for (; x + 16 <= count; x += 16)
        Store(out + x,
              Scale(_mm256_sub_epi16(Load(prefix + x + n), Load(prefix + x)), half, scale));
    for (; x < count; ++x) {
        const std::uint32_t sum = static_cast<std::uint16_t>(prefix[x + n] - prefix[x]);
        out[x] = static_cast<std::uint8_t>(((sum + n / 2) * inverse) >> 16);
    }
}

void BoxColumnsAvx2(std::uint16_t* sums, const std::uint8_t* in, const std::uint8_t* leaving,
                    std::uint8_t* out, int from, int to, int n) {
    const __m256i half = _mm256_set1_epi16(static_cast<short>(n / 2));
    const __m256i scale = _mm256_set1_epi16(static_cast<short>(BoxInverse(n)));
    int x = from;
    for (; x + 32 <= to; x += 32) {
        const __m256i lo = _mm256_add_epi16(Load(sums + x), Widen(in + x));
        const __m256i hi = _mm256_add_epi16(Load(sums + x + 16), Widen(in + x + 16));
        Store(out + x, Scale(lo, half, scale), Scale(hi, half, scale));
        Store(sums + x, _mm256_sub_epi16(lo, Widen(leaving + x)));
        Store(sums + x + 16, _mm256_sub_epi16(hi, Widen(leaving + x + 16)));
    }
    BoxColumnsSse2(sums, in, leaving, out, x, to, n);
}

void Taps3Avx2(const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t* c,
               std::uint8_t* out, int from, int to, int side, int shift) {
    const __m256i sides = _mm256_set1_epi16(static_cast<short>(side));
    const __m256i centre = _mm256_set1_epi16(static_cast<short>((1 << shift) - 2 * side));
    const __m256i half = _mm256_set1_epi16(static_cast<short>((1 << shift) >> 1));
    const __m128i count = _mm_cvtsi32_si128(shift);
    int x = from;
    for (; x + 16 <= to; x += 16) {
        const __m256i t = _mm256_add_epi16(
            _mm256_mullo_epi16(_mm256_add_epi16(Widen(a + x), Widen(c + x)), sides),
            _mm256_add_epi16(_mm256_mullo_epi16(Widen(b + x), centre), half));
        Store(out + x, _mm256_srl_epi16(t, count));
    }
    Taps3Sse2(a, b, c, out, x, to, side, shift);
}

}  // namespace render::blur_rows

#endif
