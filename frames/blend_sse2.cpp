// The SSE2 loops of blending: 16 bytes at a time.
#include "frames/blend_rows.h"
#include "frames/simd.h"

#if FRAMES_SSE2

namespace frames::blend_rows {
namespace {

inline __m128i Load(const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void Store(std::uint8_t* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}
inline bool All(__m128i mask) { return _mm_movemask_epi8(mask) == 0xFFFF; }

// min(255, a + round(d * k / 255)) per byte, k in 16-bit lanes (lo, hi halves).
inline __m128i Blend(__m128i d, __m128i kLo, __m128i kHi, __m128i a) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi16(128);
    const __m128i by257 = _mm_set1_epi16(257);
    __m128i lo = _mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), kLo);
    __m128i hi = _mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), kHi);
    // (x + 128) * 257 >> 16 is round(x / 255), as the portable loop computes it.
    lo = _mm_mulhi_epu16(_mm_add_epi16(lo, half), by257);
    hi = _mm_mulhi_epu16(_mm_add_epi16(hi, half), by257);
    return _mm_adds_epu8(_mm_packus_epi16(lo, hi), a);
}

}  // namespace

void BytesSse2(std::uint8_t* out, const std::uint8_t* chunks, int begin, int n) {
    const __m128i zero = _mm_setzero_si128();
    // Sixteen bytes at `at`, their keep and add bytes at `chunk`.
    auto blend16 = [&](int at, const std::uint8_t* chunk) {
        const __m128i k = Load(chunk);
        const __m128i a = Load(chunk + kChunk);
        // Opaque stretches (glyph bodies, outlines) take the overlay as it is.
        // (Skipping transparent ones too costs more than it saves here.)
        if (All(_mm_cmpeq_epi8(k, zero))) return Store(out + at, a);
        const __m128i d = Load(out + at);
        Store(out + at, Blend(d, _mm_unpacklo_epi8(k, zero), _mm_unpackhi_epi8(k, zero), a));
    };
    int i = begin;
    const std::uint8_t* chunk = chunks + i / kChunk * 2 * kChunk;
    for (; i + kChunk <= n; i += kChunk, chunk += 2 * kChunk) {
        blend16(i, chunk);
        blend16(i + 16, chunk + 16);
    }
    if (i + 16 <= n) {
        blend16(i, chunk);
        i += 16;
    }
    BytesPortable(out, chunks, i, n);
}

void PixelsSse2(std::uint8_t* out, const std::uint8_t* pixels, int begin, int n) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(255);
    const __m128i all = _mm_set1_epi8(static_cast<char>(0xFF));
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    auto keepOf = [&](__m128i px16) {  // two pixels in 16-bit lanes
        const __m128i alpha = _mm_shufflehi_epi16(
            _mm_shufflelo_epi16(px16, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
        return _mm_sub_epi16(full, alpha);
    };
    int i = begin;
    for (; i + 16 <= n; i += 16) {
        const __m128i a = Load(pixels + i);
        // Opaque pixels replace, transparent ones (gaps inside glyphs) stay.
        if (All(_mm_cmpeq_epi8(_mm_or_si128(a, colour), all))) {
            Store(out + i, a);
            continue;
        }
        if (All(_mm_cmpeq_epi8(a, zero))) continue;
        const __m128i d = Load(out + i);
        Store(out + i,
              Blend(d, keepOf(_mm_unpacklo_epi8(a, zero)), keepOf(_mm_unpackhi_epi8(a, zero)), a));
    }
    PixelsPortable(out, pixels, i, n);
}

}  // namespace frames::blend_rows

#endif
