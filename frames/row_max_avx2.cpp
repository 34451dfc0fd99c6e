// The AVX2 loops of the dilation's row kernels. Built with AVX2 enabled for
// this file only and called only where the processor runs it, so this file
// uses nothing but intrinsics.
#include "frames/row_max_rows.h"
#include "frames/simd.h"

#if FRAMES_SSE2 && FRAMES_AVX2
#include <immintrin.h>

namespace frames::row_max_rows {

int MaxOfThreeAvx2(const std::uint8_t* in, std::uint8_t* out, int x, int width) {
    for (; x + 33 <= width; x += 32) {
        const __m256i left = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + x - 1));
        const __m256i mid = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + x));
        const __m256i right = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + x + 1));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x),
                            _mm256_max_epu8(_mm256_max_epu8(left, mid), right));
    }
    return x;
}

int MaxScaledAvx2(const std::uint8_t* in, std::uint8_t* out, int width, int weight) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i factor = _mm256_set1_epi16(static_cast<short>(weight));
    int x = 0;
    for (; x + 32 <= width; x += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + x));
        __m256i scaled = v;
        if (weight < 256) {
            // Unpacked and packed within each 128-bit half alike: the order holds.
            const __m256i low =
                _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(v, zero), factor), 8);
            const __m256i high =
                _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(v, zero), factor), 8);
            scaled = _mm256_packus_epi16(low, high);
        }
        __m256i* to = reinterpret_cast<__m256i*>(out + x);
        _mm256_storeu_si256(to, _mm256_max_epu8(_mm256_loadu_si256(to), scaled));
    }
    return x;
}

}  // namespace frames::row_max_rows

#endif
