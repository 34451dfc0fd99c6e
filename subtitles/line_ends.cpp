/*
 * Turns up to 64 bytes of text into a mask with a bit set at each CR or LF. LineEndBits chooses
 * the SSE2 or the word path at run time, and both leave a block shorter than 64 bytes to the byte
 * loop, so neither loads beyond size.
 */
#include "subtitles/line_ends.h"

#include <cstring>

#include "subtitles/utf8_blocks.h"

#if SUBTITLES_SSE2
#include <emmintrin.h>
#endif

namespace subtitles {
namespace {

// size must not exceed 64, as a shift by 64 or more is undefined.
std::uint64_t OneByOne(const char* text, std::size_t size) {
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (text[i] == '\n' || text[i] == '\r') bits |= std::uint64_t{1} << i;
    }
    return bits;
}

std::uint64_t InWords(const char* text, std::size_t size) {
    if (size < 64) return OneByOne(text, size);
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < 64; i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, text + i, sizeof word);
        // XOR zeroes the bytes equal to the sought one, and subtracting 1 from a zero byte borrows
        // into its high bit.
        const std::uint64_t x = word ^ (kOnes * '\n');
        const std::uint64_t y = word ^ (kOnes * '\r');
        // Set at a zero byte of x or y (and now and then above one): only such
        // words are looked into.
        if ((((x - kOnes) & ~x) | ((y - kOnes) & ~y)) & kHigh) bits |= OneByOne(text + i, 8) << i;
    }
    return bits;
}

#if SUBTITLES_SSE2
std::uint64_t InSse2(const char* text, std::size_t size) {
    if (size < 64) return OneByOne(text, size);
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    std::uint64_t bits = 0;
    for (int k = 0; k < 4; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 16 * k));
        const auto mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr))));
        // An LF at byte 35 is bit 3 of load 2, so it lands at 32 + 3 = 35.
        bits |= std::uint64_t{mask} << (16 * k);
    }
    return bits;
}
#endif

}  // namespace

std::uint64_t LineEndBits(const char* text, std::size_t size) {
#if SUBTITLES_SSE2
    if (ActiveAsciiBlocks() == AsciiBlocks::Sse2) return InSse2(text, size);
#endif
    return InWords(text, size);
}

}  // namespace subtitles
