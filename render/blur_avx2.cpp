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

void BoxLineAvx2(std::uint8_t* row, int inkFrom, int inkTo, int from, int to, int r,
                 std::uint16_t* prefix) {
    const int n = 2 * r + 1, base = from - r, count = to - from, length = count + 2 * r + 1;
    const __m256i zero = _mm256_setzero_si256();
    // Each half's last lane, spread over its half.
    const __m256i lastOfHalf = _mm256_set1_epi16(0x0F0E);
    int i = 0;
    for (; i + 16 <= inkFrom - base + 1; i += 16) Store(prefix + i, zero);
    for (; i <= inkFrom - base; ++i) prefix[i] = 0;
    __m256i total = zero;
    int x = inkFrom;
    for (; x + 16 <= inkTo; x += 16, i += 16) {
        __m256i v = Widen(row + x);
        v = _mm256_add_epi16(v, _mm256_slli_si256(v, 2));
        v = _mm256_add_epi16(v, _mm256_slli_si256(v, 4));
        v = _mm256_add_epi16(v, _mm256_slli_si256(v, 8));
        // The low half's total into the high half, plus the total so far, which
        // moves on by these 16 alone (one add waits on it).
        const __m256i low = _mm256_shuffle_epi8(v, lastOfHalf);
        v = _mm256_add_epi16(v, _mm256_permute2x128_si256(low, low, 0x08));
        Store(prefix + i, _mm256_add_epi16(v, total));
        const __m256i high = _mm256_shuffle_epi8(v, lastOfHalf);
        total = _mm256_add_epi16(total, _mm256_permute2x128_si256(high, high, 0x11));
    }
    auto sum = static_cast<std::uint16_t>(_mm_cvtsi128_si32(_mm256_castsi256_si128(total)));
    for (; x < inkTo; ++x, ++i) prefix[i] = sum = static_cast<std::uint16_t>(sum + row[x]);
    const __m256i all = _mm256_set1_epi16(static_cast<short>(sum));
    for (; i + 16 <= length; i += 16) Store(prefix + i, all);
    for (; i < length; ++i) prefix[i] = sum;

    const __m256i half = _mm256_set1_epi16(static_cast<short>(n / 2));
    const __m256i scale = _mm256_set1_epi16(static_cast<short>(BoxInverse(n)));
    std::uint8_t* out = row + from;
    auto boxes = [&](int k) {
        Store(out + k,
              Scale(_mm256_sub_epi16(Load(prefix + k + n), Load(prefix + k)), half, scale));
    };
    int k = 0;
    for (; k + 16 <= count; k += 16) boxes(k);
    // The sums stay as they are: the last 16 again take the rest.
    if (k < count && count >= 16)
        boxes(count - 16);
    else
        BoxOutPortable(prefix, k, count, n, out);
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

void FindInkAvx2(const std::uint8_t* row, int from, int to, int& first, int& last) {
    auto zero32 = [row](int at) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + at));
        return _mm256_testz_si256(v, v) != 0;
    };
    int a = from, b = to;
    while (a + 32 <= b && zero32(a)) a += 32;
    while (b - 32 >= a && zero32(b - 32)) b -= 32;
    FindInkSse2(row, a, b, first, last);
    if (first == b) first = last = to;
}

}  // namespace render::blur_rows

#endif
