// The UTF-8 check of whole files: 64 bytes a step while they are ASCII, or with
// SSE2 ASCII and whole two-byte sequences, or with AVX2 any valid UTF-8, and
// what a block cannot pass a sequence at a time. The same pass looks for NULs,
// so that text without any need not be read again for them. Every kind of
// block is held to the sequence decoder by the tests.
#include "subtitles/unicode.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "subtitles/scans_avx2.h"
#include "subtitles/utf8_blocks.h"

#if SUBTITLES_SSE2
#include <emmintrin.h>
#endif

namespace subtitles {
namespace {

// The kinds below pass no block with a NUL: the loop over sequences after them
// looks at such a block, NULs being rare.
class WordCheck {
  public:
    static constexpr std::size_t kSize = 64;

    // Whether block is ASCII without a NUL.
    bool Whole(const unsigned char* block) const {
        std::uint64_t marks = 0;
        for (std::size_t k = 0; k < kSize; k += 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, block + k, sizeof word);
            // Less one, an ASCII word borrows into some bit 7 exactly when one
            // of its bytes is 0.
            marks |= word | (word - 0x0101010101010101ull);
        }
        return (marks & 0x8080808080808080ull) == 0;
    }
};

#if SUBTITLES_SSE2
class Sse2Check {
  public:
    static constexpr std::size_t kSize = 64;

    // Whether block is ASCII and two-byte sequences (0xC2..0xDF, 0x80..0xBF)
    // without a NUL, a lead byte last in the block before finished by its
    // first, the last one perhaps left open for the next.
    bool Whole(const unsigned char* block) {
        const __m128i v0 = LessOne(Load(block));
        const __m128i v1 = LessOne(Load(block + 16));
        const __m128i v2 = LessOne(Load(block + 32));
        const __m128i v3 = LessOne(Load(block + 48));
        const __m128i any = _mm_or_si128(_mm_or_si128(v0, v1), _mm_or_si128(v2, v3));
        if (_mm_movemask_epi8(any) == 0 && !open_) return true;
        __m128i carry = _mm_cvtsi32_si128(open_ ? 0xFF : 0);
        __m128i wrong = _mm_setzero_si128();
        Step(v0, carry, wrong);
        Step(v1, carry, wrong);
        Step(v2, carry, wrong);
        Step(v3, carry, wrong);
        if (_mm_movemask_epi8(wrong) != 0) return false;
        open_ = _mm_cvtsi128_si32(carry) != 0;
        return true;
    }

  private:
    static __m128i Load(const unsigned char* at) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    }
    // v less one, signed and saturating: negative exactly where v is NUL or
    // not ASCII.
    static __m128i LessOne(__m128i v) { return _mm_adds_epi8(v, _mm_set1_epi8(-1)); }
    // Of the bytes less one (lessOne): shifted by -0x41, leads 0xC2..0xDF are
    // the only ones below -98; continuations 0x80..0xBF are the only ones
    // below -65. A byte is a continuation exactly when the one before is a
    // lead, and every byte >= 0x80 or NUL (the sign) is one or the other,
    // never both.
    static void Step(__m128i lessOne, __m128i& carry, __m128i& wrong) {
        const __m128i lead =
            _mm_cmplt_epi8(_mm_add_epi8(lessOne, _mm_set1_epi8(-0x41)), _mm_set1_epi8(-98));
        const __m128i next = _mm_cmplt_epi8(lessOne, _mm_set1_epi8(-65));
        const __m128i leadBefore = _mm_or_si128(_mm_slli_si128(lead, 1), carry);
        const __m128i neither = _mm_xor_si128(_mm_xor_si128(lessOne, next), lead);
        wrong = _mm_or_si128(wrong, _mm_or_si128(_mm_xor_si128(next, leadBefore), neither));
        carry = _mm_srli_si128(lead, 15);
    }

    bool open_ = false;  // the last whole block ended in a lead byte
};
#endif

// From at, the end of the whole blocks of one kind: nul is left as it is, as
// they hold none.
template <class Check>
std::size_t WholeBlocks(const unsigned char* bytes, std::size_t at, std::size_t size, bool&) {
    Check check;
    while (size - at >= Check::kSize && check.Whole(bytes + at)) at += Check::kSize;
    return at;
}

// The first byte of the sequence that may run on past the whole blocks ending at
// `at`: at itself unless the last bytes are a lead and its continuations.
std::size_t SequenceStart(const unsigned char* bytes, std::size_t at) {
    std::size_t pos = at;
    while (pos > 0 && at - pos < 3 && (bytes[pos - 1] & 0xC0) == 0x80) --pos;
    if (pos > 0 && bytes[pos - 1] >= 0xC0) --pos;
    return pos;
}

constexpr std::size_t kBlockSize = 64;

template <std::size_t (*Blocks)(const unsigned char*, std::size_t, std::size_t, bool&)>
Utf8Prefix CheckWith(const unsigned char* bytes, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    bool nul = false;
    std::size_t pos = 0;
    while (true) {
        const std::size_t at = Blocks(bytes, pos, size, nul);
        pos = SequenceStart(bytes, at);  // taken again below
        // The block the blocks stopped at a sequence at a time, ending past it
        // where one runs on; the blocks go on from a sequence's start.
        const std::size_t stop = std::min(size, at + kBlockSize);
        while (pos < stop) {
            if (bytes[pos] < 0x80) {
                nul = nul || bytes[pos] == 0;
                ++pos;
                continue;
            }
            const std::size_t before = pos;
            // U+FFFD itself is three bytes; one byte taken means malformed.
            if (NextUtf8(text, pos) == kReplacementChar && pos == before + 1) return {before, nul};
        }
        if (pos >= size) return {size, nul};
    }
}

}  // namespace

Utf8Prefix CheckUtf8Prefix(std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    switch (ActiveAsciiBlocks()) {
#if SUBTITLES_AVX2
        case AsciiBlocks::Avx2:
            return CheckWith<avx2::WholeUtf8Blocks>(bytes, text.size());
#endif
#if SUBTITLES_SSE2
        case AsciiBlocks::Sse2:
            return CheckWith<WholeBlocks<Sse2Check>>(bytes, text.size());
#endif
        default:
            return CheckWith<WholeBlocks<WordCheck>>(bytes, text.size());
    }
}

}  // namespace subtitles
