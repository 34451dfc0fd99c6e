/*
 * Widens and scales rows of coverage by byte maxima. Both kernels run the widest loop first and
 * hand x on to the narrower ones, so the scalar loop finishes what is left of the row.
 */
#include "frames/row_max.h"

#include <algorithm>

#include "frames/row_max_rows.h"
#include "frames/simd.h"

namespace frames {

void MaxOfThree(const std::uint8_t* in, std::uint8_t* out, int width) {
    if (width == 1) {
        out[0] = in[0];
        return;
    }
    // The first and last bytes have one neighbour each and are set apart, so the loops between
    // them may read x - 1 and x + 1.
    out[0] = std::max(in[0], in[1]);
    int x = 1;
#if FRAMES_SSE2
    const SimdLevel level = ActiveSimdLevel();
#if FRAMES_AVX2
    if (level >= SimdLevel::Avx2) x = row_max_rows::MaxOfThreeAvx2(in, out, x, width);
#endif
    // The right-hand load reads up to in[x + 16], hence 17: at width 20 one step covers 1 to 16,
    // and the scalar loop does 17 and 18.
    if (level >= SimdLevel::Sse2)
        for (; x + 17 <= width; x += 16) {
            const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x - 1));
            const __m128i mid = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
            const __m128i right = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x + 1));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                             _mm_max_epu8(_mm_max_epu8(left, mid), right));
        }
#endif
    for (; x + 1 < width; ++x) out[x] = std::max(std::max(in[x - 1], in[x]), in[x + 1]);
    out[width - 1] = std::max(in[width - 2], in[width - 1]);
}

void MaxScaled(const std::uint8_t* in, std::uint8_t* out, int width, int weight) {
    int x = 0;
#if FRAMES_SSE2
    const __m128i zero = _mm_setzero_si128();
    const __m128i factor = _mm_set1_epi16(static_cast<short>(weight));
    const SimdLevel level = ActiveSimdLevel();
#if FRAMES_AVX2
    if (level >= SimdLevel::Avx2) x = row_max_rows::MaxScaledAvx2(in, out, width, weight);
#endif
    if (level >= SimdLevel::Sse2)
        for (; x + 16 <= width; x += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
            __m128i scaled = v;
            // Weight 256 leaves the bytes as they are. Below it a product is at most 255 * 255 =
            // 65025, which fits the unsigned 16-bit lanes.
            if (weight < 256) {
                const __m128i low =
                    _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(v, zero), factor), 8);
                const __m128i high =
                    _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(v, zero), factor), 8);
                scaled = _mm_packus_epi16(low, high);
            }
            __m128i* to = reinterpret_cast<__m128i*>(out + x);
            _mm_storeu_si128(to, _mm_max_epu8(_mm_loadu_si128(to), scaled));
        }
#endif
    for (; x < width; ++x)
        out[x] = std::max(out[x], static_cast<std::uint8_t>((in[x] * weight) >> 8));
}

}  // namespace frames
