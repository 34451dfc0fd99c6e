// Stray control bytes counted a word at a time, or 64 bytes at a time with SSE2
// or AVX2; the tests hold all to a byte at a time.
#include "subtitles/binary_text.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "subtitles/scans_avx2.h"
#include "subtitles/utf8_blocks.h"

#if SUBTITLES_SSE2
#include <emmintrin.h>
#endif

namespace subtitles {
namespace {

constexpr std::uint32_t kAllowedControls =
    1u << '\t' | 1u << '\n' | 1u << '\v' | 1u << '\f' | 1u << '\r' | 1u << 0x1A | 1u << 0x1B;

std::size_t CountBytes(const char* text, std::size_t size) {
    std::size_t controls = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned byte = static_cast<unsigned char>(text[i]);
        controls += byte < 0x20 && ((kAllowedControls >> byte) & 1) == 0;
    }
    return controls;
}

// Only a word with a byte below 0x20 is looked into.
std::size_t CountWords(const char* text, std::size_t size) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    std::size_t controls = 0;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, text + i, sizeof word);
        if (((word - kOnes * 0x20) & ~word & kHigh) == 0) continue;
        controls += CountBytes(text + i, 8);
    }
    return controls + CountBytes(text + i, size - i);
}

#if SUBTITLES_SSE2
// The bytes of v below 0x20 but 0x09..0x0D, 0x1A and 0x1B (unsigned compares
// made of min and equality).
__m128i StrayControls(__m128i v) {
    const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v);
    const __m128i fromTab = _mm_sub_epi8(v, _mm_set1_epi8(9));
    const __m128i spaces = _mm_cmpeq_epi8(_mm_min_epu8(fromTab, _mm_set1_epi8(4)), fromTab);
    const __m128i marks = _mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(1)), _mm_set1_epi8(0x1B));
    return _mm_andnot_si128(_mm_or_si128(spaces, marks), low);
}

std::size_t CountSse2(const char* text, std::size_t size) {
    std::size_t controls = 0;
    std::size_t i = 0;
    for (; i + 64 <= size; i += 64) {
        const auto load = [&](std::size_t k) {
            return StrayControls(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + k)));
        };
        const __m128i m0 = load(0);
        const __m128i m1 = load(16);
        const __m128i m2 = load(32);
        const __m128i m3 = load(48);
        // Stray controls are rare: most blocks are passed over at once.
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(m0, m1), _mm_or_si128(m2, m3))) == 0) {
            continue;
        }
        const auto bits = [](__m128i m) {
            return static_cast<std::uint32_t>(_mm_movemask_epi8(m));
        };
        controls += static_cast<std::size_t>(std::popcount(bits(m0) | bits(m1) << 16) +
                                             std::popcount(bits(m2) | bits(m3) << 16));
    }
    return controls + CountBytes(text + i, size - i);
}
#endif

// Binary data shows itself in the first MiB.
constexpr std::size_t kControlSample = 1 << 20;

}  // namespace

std::size_t CountStrayControls(std::string_view text) {
#if SUBTITLES_AVX2
    if (ActiveAsciiBlocks() == AsciiBlocks::Avx2) {
        const std::size_t whole = text.size() / 64 * 64;
        return avx2::CountStrayControls(text.data(), whole) +
               CountBytes(text.data() + whole, text.size() - whole);
    }
#endif
#if SUBTITLES_SSE2
    if (ActiveAsciiBlocks() >= AsciiBlocks::Sse2) return CountSse2(text.data(), text.size());
#endif
    return CountWords(text.data(), text.size());
}

bool LooksBinary(std::string_view text) {
    const std::string_view sample = text.substr(0, kControlSample);
    const std::size_t controls = CountStrayControls(sample);
    return controls > 2 && controls > sample.size() / 100;
}

}  // namespace subtitles
