// The UTF-8 check of whole files: 64 bytes a step while they are ASCII, or with
// SSE2 ASCII and whole two-byte sequences, and anything else a sequence at a
// time. Both kinds of block are held to the sequence decoder by the tests.
#include "subtitles/utf8_blocks.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "subtitles/unicode.h"

#if SUBTITLES_SSE2
#include <emmintrin.h>
#endif

namespace subtitles {
namespace {

class WordCheck {
  public:
    static constexpr std::size_t kSize = 64;

    bool Whole(const unsigned char* block) const {
        std::uint64_t any = 0;
        for (std::size_t k = 0; k < kSize; k += 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, block + k, sizeof word);
            any |= word;
        }
        return (any & 0x8080808080808080ull) == 0;
    }
    // Whether the last whole block ended in a lead byte.
    bool Open() const { return false; }
    void Reset() {}
};

#if SUBTITLES_SSE2
class Sse2Check {
  public:
    static constexpr std::size_t kSize = 64;

    // Whether block is ASCII and two-byte sequences (0xC2..0xDF, 0x80..0xBF), a
    // lead byte last in the block before finished by its first, the last one
    // perhaps left open for the next.
    bool Whole(const unsigned char* block) {
        __m128i v[4];
        for (int k = 0; k < 4; ++k) {
            v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * k));
        }
        const __m128i any = _mm_or_si128(_mm_or_si128(v[0], v[1]), _mm_or_si128(v[2], v[3]));
        if (_mm_movemask_epi8(any) == 0 && !Open()) return true;
        // Signed bytes: leads 0xC2..0xDF are -62..-33, continuations 0x80..0xBF
        // are -128..-65. A byte is a continuation exactly when the one before is a
        // lead, and every byte >= 0x80 is one or the other.
        __m128i before = lead_;
        __m128i wrong = _mm_setzero_si128();
        for (int k = 0; k < 4; ++k) {
            const __m128i lead = _mm_and_si128(_mm_cmpgt_epi8(v[k], _mm_set1_epi8(-63)),
                                               _mm_cmplt_epi8(v[k], _mm_set1_epi8(-32)));
            const __m128i next = _mm_cmplt_epi8(v[k], _mm_set1_epi8(-64));
            const __m128i leadBefore =
                _mm_or_si128(_mm_slli_si128(lead, 1), _mm_srli_si128(before, 15));
            wrong = _mm_or_si128(wrong, _mm_xor_si128(next, leadBefore));
            wrong = _mm_or_si128(wrong, _mm_andnot_si128(_mm_or_si128(lead, next), v[k]));
            before = lead;
        }
        if (_mm_movemask_epi8(wrong) != 0) return false;
        lead_ = before;
        return true;
    }
    bool Open() const { return (_mm_movemask_epi8(lead_) & 0x8000) != 0; }
    void Reset() { lead_ = _mm_setzero_si128(); }

  private:
    __m128i lead_ = _mm_setzero_si128();  // the lead bytes of the last whole block
};
#endif

template <class Check>
std::size_t CheckUtf8(const unsigned char* bytes, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    Check check;
    std::size_t pos = 0;
    while (true) {
        while (size - pos >= Check::kSize && check.Whole(bytes + pos)) pos += Check::kSize;
        if (check.Open()) --pos;  // its lead byte is taken again below
        check.Reset();
        // A block's worth a sequence at a time, ending past it where one runs on.
        const std::size_t stop = std::min(size, pos + Check::kSize);
        while (pos < stop) {
            if (bytes[pos] < 0x80) {
                ++pos;
                continue;
            }
            const std::size_t before = pos;
            // U+FFFD itself is three bytes; one byte taken means malformed.
            if (NextUtf8(text, pos) == kReplacementChar && pos == before + 1) return before;
        }
        if (pos >= size) return size;
    }
}

}  // namespace

std::size_t ValidUtf8Length(const char* text, std::size_t size) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
#if SUBTITLES_SSE2
    if (ActiveAsciiBlocks() == AsciiBlocks::Sse2) {
        return CheckUtf8<Sse2Check>(bytes, size);
    }
#endif
    return CheckUtf8<WordCheck>(bytes, size);
}

}  // namespace subtitles
