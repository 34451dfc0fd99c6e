#include "subtitles/utf8_blocks.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>

#include "processor/avx2_support.h"
#include "subtitles/scans_avx2.h"
#include "subtitles/unicode.h"

#if SUBTITLES_SSE2
#include <emmintrin.h>
#endif

namespace subtitles {
namespace {

AsciiBlocks Detect() {
    if (!SUBTITLES_SSE2) return AsciiBlocks::Word;
    return SUBTITLES_AVX2 && processor::RunsAvx2() ? AsciiBlocks::Avx2 : AsciiBlocks::Sse2;
}

// Constant-initialised, so that loops run from static initialisers see blocks
// this build has; AVX2 is taken up once the processor is asked, at start.
std::atomic<AsciiBlocks> gActive{SUBTITLES_SSE2 ? AsciiBlocks::Sse2 : AsciiBlocks::Word};
[[maybe_unused]] const bool gDetected = (gActive.store(Detect(), std::memory_order_relaxed), true);

// Eight bytes in a 64-bit word.
class WordBlocks {
  public:
    static constexpr std::size_t kSize = 8;

    explicit WordBlocks(const StopBytes& stops) : stops_(stops) {
        for (int i = 0; i < stops.count(); ++i) {
            spread_[i] = kOnes * static_cast<unsigned char>(stops[i]);
        }
    }

    // The plain bytes (ASCII, not a stop) at the start of block[0, kSize); the
    // whole block is widened to out.
    std::size_t Plain(const unsigned char* block, char16_t* out) const {
        std::uint64_t word = 0;
        std::memcpy(&word, block, sizeof word);
        std::uint64_t found = word & kHigh;
        for (int i = 0; i < stops_.count(); ++i) {
            const std::uint64_t x = word ^ spread_[i];
            found |=
                (x - kOnes) & ~x & kHigh;  // set at a zero byte of x (and now and then above one)
        }
        for (std::size_t k = 0; k < kSize; ++k) out[k] = block[k];
        if (found == 0) return kSize;
        std::size_t n = 0;
        while (n < kSize && block[n] < 0x80 && !stops_.Has(block[n])) ++n;
        return n;
    }

    // Words take two-byte sequences one at a time.
    bool Pairs(const unsigned char*, char16_t*, std::size_t&) const { return false; }

  private:
    static constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    static constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    const StopBytes& stops_;
    std::uint64_t spread_[4] = {0, 0, 0, 0};
};

#if SUBTITLES_SSE2
// Sixteen bytes in an SSE2 register.
class Sse2Blocks {
  public:
    static constexpr std::size_t kSize = 16;

    // Unused stop slots repeat a byte that is never plain anyway.
    explicit Sse2Blocks(const StopBytes& stops)
        : s0_(Spread(stops, 0)),
          s1_(Spread(stops, 1)),
          s2_(Spread(stops, 2)),
          s3_(Spread(stops, 3)) {}

    std::size_t Plain(const unsigned char* block, char16_t* out) const {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
        const __m128i zero = _mm_setzero_si128();
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(v, zero));
        // A stop compares as 0xFF; movemask reads that top bit as it reads the
        // top bit of every byte >= 0x80.
        const __m128i hits =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, s0_), _mm_cmpeq_epi8(v, s1_)),
                         _mm_or_si128(_mm_cmpeq_epi8(v, s2_), _mm_cmpeq_epi8(v, s3_)));
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(hits, v)));
        return mask == 0 ? kSize : static_cast<std::size_t>(std::countr_zero(mask));
    }

    // Whether block is ASCII and whole two-byte sequences only (most Cyrillic,
    // Greek or accented Latin text with its spaces and punctuation), all valid
    // and no stop among them; then the block is widened to out, its units
    // counted in units.
    bool Pairs(const unsigned char* block, char16_t* out, std::size_t& units) const {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
        // Signed bytes: leads 0xC2..0xDF are -62..-33, continuations 0x80..0xBF
        // are -128..-65.
        const __m128i lead = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(-63)),
                                           _mm_cmplt_epi8(v, _mm_set1_epi8(-32)));
        const __m128i next = _mm_cmplt_epi8(v, _mm_set1_epi8(-64));
        const auto leads = static_cast<unsigned>(_mm_movemask_epi8(lead));
        const auto nexts = static_cast<unsigned>(_mm_movemask_epi8(next));
        const auto high = static_cast<unsigned>(_mm_movemask_epi8(v));
        // Every byte >= 0x80 a lead or a continuation, each continuation right
        // after a lead, and no lead last (its continuation would be outside).
        if ((leads | nexts) != high || nexts != ((leads << 1) & 0xFFFF) || (leads & 0x8000) != 0) {
            return false;
        }
        const __m128i hits =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, s0_), _mm_cmpeq_epi8(v, s1_)),
                         _mm_or_si128(_mm_cmpeq_epi8(v, s2_), _mm_cmpeq_epi8(v, s3_)));
        if ((static_cast<unsigned>(_mm_movemask_epi8(hits)) & ~high) != 0) return false;
        // Each byte's unit as if it began a character: a lead with the byte
        // after it, ASCII as it is; the continuations are left out below.
        const __m128i zero = _mm_setzero_si128();
        const __m128i after = _mm_srli_si128(v, 1);
        const auto widen = [&](__m128i b, __m128i n, __m128i isLead) {
            const __m128i pair =
                _mm_or_si128(_mm_slli_epi16(_mm_and_si128(b, _mm_set1_epi16(0x1F)), 6),
                             _mm_and_si128(n, _mm_set1_epi16(0x3F)));
            return _mm_or_si128(_mm_and_si128(isLead, pair), _mm_andnot_si128(isLead, b));
        };
        alignas(16) std::uint16_t each[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(each),
                        widen(_mm_unpacklo_epi8(v, zero), _mm_unpacklo_epi8(after, zero),
                              _mm_unpacklo_epi8(lead, lead)));
        _mm_store_si128(reinterpret_cast<__m128i*>(each + 8),
                        widen(_mm_unpackhi_epi8(v, zero), _mm_unpackhi_epi8(after, zero),
                              _mm_unpackhi_epi8(lead, lead)));
        char16_t* dest = out;
        for (unsigned keep = ~nexts & 0xFFFF; keep != 0; keep &= keep - 1) {
            *dest++ = static_cast<char16_t>(each[std::countr_zero(keep)]);
        }
        units = static_cast<std::size_t>(dest - out);
        return true;
    }

  private:
    static __m128i Spread(const StopBytes& stops, int i) {
        return _mm_set1_epi8(i < stops.count() ? stops[i] : static_cast<char>(0x80));
    }
    __m128i s0_, s1_, s2_, s3_;
};
#endif

bool TwoByte(const unsigned char* bytes, std::size_t size, std::size_t pos) {
    return bytes[pos] >= 0xC2 && bytes[pos] <= 0xDF && pos + 1 < size &&
           (bytes[pos + 1] & 0xC0) == 0x80;
}

// Widens text up to a stop or the end. Long ASCII stretches go a block at a
// time; text that mixes ASCII with other letters (a space between Cyrillic
// words) goes a byte or a sequence at a time, where blocks would not pay.
template <class Blocks>
std::size_t Walk(const unsigned char* bytes, std::size_t size, char16_t* out,
                 const StopBytes& stops, std::size_t& units) {
    const Blocks blocks(stops);
    char16_t* dest = out;
    std::size_t pos = 0;
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    while (pos < size) {
        while (size - pos >= Blocks::kSize) {
            const std::size_t n = blocks.Plain(bytes + pos, dest);
            pos += n;
            dest += n;
            if (n < Blocks::kSize) break;
        }
        while (pos < size) {
            const unsigned char lead = bytes[pos];
            if (lead < 0x80) {
                if (stops.Has(lead)) {
                    units = static_cast<std::size_t>(dest - out);
                    return pos;
                }
                *dest++ = lead;
                ++pos;
                // Two plain bytes in a row: likely an ASCII stretch.
                if (size - pos >= Blocks::kSize && bytes[pos] < 0x80) break;
            } else if (std::size_t widened = 0;
                       size - pos >= Blocks::kSize && blocks.Pairs(bytes + pos, dest, widened)) {
                pos += Blocks::kSize;
                dest += widened;
            } else if (TwoByte(bytes, size, pos)) {
                // Cyrillic, Greek, accented Latin without the general decoder.
                *dest++ = static_cast<char16_t>(((lead & 0x1F) << 6) | (bytes[pos + 1] & 0x3F));
                pos += 2;
            } else {
                const char32_t code = NextUtf8(text, pos);
                if (code >= 0x10000) {
                    *dest++ = static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
                    *dest++ = static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
                } else {
                    *dest++ = static_cast<char16_t>(code);
                }
            }
        }
    }
    units = static_cast<std::size_t>(dest - out);
    return pos;
}

std::size_t Dispatch(const char* text, std::size_t size, char16_t* out, const StopBytes& stops,
                     std::size_t& units) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
#if SUBTITLES_SSE2
    if (gActive.load(std::memory_order_relaxed) >= AsciiBlocks::Sse2) {
        return Walk<Sse2Blocks>(bytes, size, out, stops, units);
    }
#endif
    return Walk<WordBlocks>(bytes, size, out, stops, units);
}

// Eight bytes in a 64-bit word, for the stop search.
class StopWords {
  public:
    explicit StopWords(const StopBytes& stops)
        : spread_{stops.Spread(0), stops.Spread(1), stops.Spread(2), stops.Spread(3)} {}
    // Bit 8k + 7 set where byte k of the eight at block may be a stop. The
    // lowest set bit is always a stop: the trick below marks a zero byte
    // exactly, and only the bytes above one can be marked falsely.
    std::uint64_t Marks(const char* block) const {
        std::uint64_t word = 0;
        std::memcpy(&word, block, sizeof word);
        std::uint64_t found = 0;
        for (const std::uint64_t s : spread_) {
            const std::uint64_t x = word ^ s;
            found |= (x - kOnes) & ~x;
        }
        return found & kHigh;
    }

  private:
    static_assert(std::endian::native == std::endian::little, "bytes are counted from the low end");
    static constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    static constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    std::uint64_t spread_[4];
};

// From text[from]: whole words, then the last eight bytes again (overlapping
// the ones looked at) rather than a byte at a time; texts shorter than a word
// go byte by byte.
std::size_t FindStopInWords(const char* text, std::size_t from, std::size_t size,
                            const StopBytes& stops) {
    if (size < 8) {
        while (from < size && !stops.Has(static_cast<unsigned char>(text[from]))) ++from;
        return from;
    }
    const StopWords words(stops);
    for (; from + 8 <= size; from += 8) {
        if (const std::uint64_t marks = words.Marks(text + from)) {
            return from + (std::countr_zero(marks) >> 3);
        }
    }
    if (from == size) return size;
    const std::size_t last = size - 8;
    const std::uint64_t marks = words.Marks(text + last) >> (8 * (from - last));
    return marks != 0 ? from + (std::countr_zero(marks) >> 3) : size;
}

#if SUBTITLES_SSE2
// Bit i set where byte i of a block is a stop. kStops compares a block: the
// unused slots repeat the first stop, so two do for one or two stops.
template <int kStops>
class Sse2Stops {
  public:
    explicit Sse2Stops(const StopBytes& stops) {
        for (int i = 0; i < kStops; ++i) {
            stops_[i] = _mm_set1_epi64x(static_cast<long long>(stops.Spread(i)));
        }
    }
    std::uint64_t Hits(__m128i v) const {
        __m128i found = _mm_cmpeq_epi8(v, stops_[0]);
        for (int i = 1; i < kStops; ++i) found = _mm_or_si128(found, _mm_cmpeq_epi8(v, stops_[i]));
        return static_cast<unsigned>(_mm_movemask_epi8(found));
    }
    std::uint64_t At(const char* block) const {
        return Hits(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block)));
    }

  private:
    __m128i stops_[kStops];
};

template <int kStops>
std::size_t FindStopInSse2(const char* text, std::size_t size, const StopBytes& stops) {
    const Sse2Stops<kStops> hits(stops);
    if (size < 16) {
        if (size < 8) return FindStopInWords(text, 0, size, stops);
        // The first eight bytes and the last eight (overlapping them in shorter
        // texts) in one block.
        const std::uint64_t mask = hits.Hits(
            _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(text)),
                               _mm_loadl_epi64(reinterpret_cast<const __m128i*>(text + size - 8))));
        if ((mask & 0xFF) != 0) return static_cast<std::size_t>(std::countr_zero(mask));
        return mask != 0 ? size - 8 + static_cast<std::size_t>(std::countr_zero(mask >> 8)) : size;
    }
    // Most pieces are found in, or are shorter than, 64 bytes: those take one
    // test whatever their length, with no loop to leave at a place that cannot
    // be guessed. Shorter texts repeat their last sixteen bytes; up to 32 bytes
    // two blocks do.
    const std::size_t last = size - 16;
    if (size <= 32) {
        const std::uint64_t first = hits.At(text) | hits.At(text + last) << last;
        return first != 0 ? static_cast<std::size_t>(std::countr_zero(first)) : size;
    }
    const std::size_t b2 = std::min<std::size_t>(32, last);
    const std::size_t b3 = std::min<std::size_t>(48, last);
    const std::uint64_t first = hits.At(text) | hits.At(text + 16) << 16 |
                                hits.At(text + b2) << b2 | hits.At(text + b3) << b3;
    if (first != 0) return static_cast<std::size_t>(std::countr_zero(first));
    std::size_t i = 64;
    if (i >= size) return size;
    for (; i + 16 <= size; i += 16) {
        if (const auto mask = hits.At(text + i)) return i + std::countr_zero(mask);
    }
    if (i == size) return size;
    // The last sixteen bytes again, those already looked at shifted out.
    const std::uint64_t mask = hits.At(text + last) >> (i - last);
    return mask != 0 ? i + std::countr_zero(mask) : size;
}
#endif

}  // namespace

std::size_t FindStop(const char* text, std::size_t size, const StopBytes& stops) {
    if (stops.count() == 0) return size;
#if SUBTITLES_AVX2
    if (size >= 32 && gActive.load(std::memory_order_relaxed) == AsciiBlocks::Avx2) {
        return avx2::FindStop(text, size, stops.Spreads(), stops.count());
    }
#endif
#if SUBTITLES_SSE2
    if (gActive.load(std::memory_order_relaxed) >= AsciiBlocks::Sse2) {
        return stops.count() <= 2 ? FindStopInSse2<2>(text, size, stops)
                                  : FindStopInSse2<4>(text, size, stops);
    }
#endif
    return FindStopInWords(text, 0, size, stops);
}

AsciiBlocks SupportedAsciiBlocks() {
    static const AsciiBlocks supported = Detect();
    return supported;
}

AsciiBlocks ActiveAsciiBlocks() { return gActive.load(std::memory_order_relaxed); }

AsciiBlocks UseAsciiBlocks(AsciiBlocks blocks) {
    const AsciiBlocks used = std::min(blocks, SupportedAsciiBlocks());
    gActive.store(used, std::memory_order_relaxed);
    return used;
}

std::size_t WidenUtf8(const char* text, std::size_t size, char16_t* out, const StopBytes& stops,
                      std::size_t& units) {
    return Dispatch(text, size, out, stops, units);
}

}  // namespace subtitles
