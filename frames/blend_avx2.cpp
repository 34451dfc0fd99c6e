// The AVX2 loops of blending: 32 bytes at a time. Built with AVX2 enabled for
// this file only and called only where the processor runs it, so this file
// uses nothing but intrinsics (no inline function of a shared header, whose one
// kept copy could then hold AVX2 instructions).
#include "frames/blend_rows.h"
#include "frames/simd.h"

#if FRAMES_SSE2 && FRAMES_AVX2
#include <immintrin.h>

namespace frames::blend_rows {
namespace {

inline __m256i Load(const std::uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
inline void Store(std::uint8_t* p, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}
inline bool All(__m256i mask) { return _mm256_movemask_epi8(mask) == -1; }

// min(255, a + round(d * k / 255)) per byte, as the SSE2 loop computes it; the
// unpacks and the pack work within each 128-bit half alike.
inline __m256i Blend(__m256i d, __m256i k, __m256i a) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i half = _mm256_set1_epi16(128);
    const __m256i by257 = _mm256_set1_epi16(257);
    __m256i lo = _mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), _mm256_unpacklo_epi8(k, zero));
    __m256i hi = _mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), _mm256_unpackhi_epi8(k, zero));
    lo = _mm256_mulhi_epu16(_mm256_add_epi16(lo, half), by257);
    hi = _mm256_mulhi_epu16(_mm256_add_epi16(hi, half), by257);
    return _mm256_adds_epu8(_mm256_packus_epi16(lo, hi), a);
}

}  // namespace

void BytesAvx2(std::uint8_t* out, const std::uint8_t* chunks, int begin, int n) {
    const __m256i zero = _mm256_setzero_si256();
    int i = begin;
    for (const std::uint8_t* chunk = chunks + i / kChunk * 2 * kChunk; i + kChunk <= n;
         i += kChunk, chunk += 2 * kChunk) {
        const __m256i k = Load(chunk);
        const __m256i a = Load(chunk + kChunk);
        // Opaque stretches take the overlay as it is.
        if (All(_mm256_cmpeq_epi8(k, zero))) {
            Store(out + i, a);
            continue;
        }
        Store(out + i, Blend(Load(out + i), k, a));
    }
    BytesSse2(out, chunks, i, n);
}

void PixelsAvx2(std::uint8_t* out, const std::uint8_t* pixels, int begin, int n) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i all = _mm256_set1_epi8(static_cast<char>(0xFF));
    const __m256i colour = _mm256_set1_epi32(0x00FFFFFF);
    // Each pixel's alpha byte into its four bytes.
    const __m256i alphas = _mm256_setr_epi8(3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15,
                                            3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15);
    int i = begin;
    for (; i + 32 <= n; i += 32) {
        const __m256i a = Load(pixels + i);
        if (All(_mm256_cmpeq_epi8(_mm256_or_si256(a, colour), all))) {
            Store(out + i, a);
            continue;
        }
        if (All(_mm256_cmpeq_epi8(a, zero))) continue;
        const __m256i keep = _mm256_xor_si256(_mm256_shuffle_epi8(a, alphas), all);
        Store(out + i, Blend(Load(out + i), keep, a));
    }
    PixelsSse2(out, pixels, i, n);
}

}  // namespace frames::blend_rows

#endif
