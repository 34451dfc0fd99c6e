// The AVX2 loops of the scans over whole files. Built with AVX2 enabled for this
// file only and called only where the processor runs it, so this file uses
// nothing but intrinsics and plain types: an inline function of a header built
// here could be the copy the linker keeps for every other file.
#include "subtitles/scans_avx2.h"

#include "subtitles/inlining.h"
#include "subtitles/utf8_blocks.h"

#if SUBTITLES_AVX2
#include <immintrin.h>
#if defined(_MSC_VER)
#include <intrin.h>
#endif
// SUBTITLES_NOINLINE keeps a function out of line: see where it is used. MSVC
// seldom inlines functions of this size on its own.

namespace subtitles::avx2 {
namespace {

// What a pair of bytes can be wrong as: each table below gives, for one nibble,
// the faults it may belong to, and a pair is wrong where all three agree. The
// top bit, two continuations in a row, is wrong only where the pair is not
// inside a three- or four-byte sequence.
constexpr char kTooShort = 1 << 0;                         // a lead or ASCII, then a lead
constexpr char kTooLong = 1 << 1;                          // ASCII, then a continuation
constexpr char kOverlong3 = 1 << 2;                        // E0 80..9F
constexpr char kTooLarge = 1 << 3;                         // F4 90..BF, F5..FF 90..BF
constexpr char kSurrogate = 1 << 4;                        // ED A0..BF
constexpr char kOverlong2 = 1 << 5;                        // C0..C1 any
constexpr char kTooLarge1000 = 1 << 6;                     // F5..FF 80..8F
constexpr char kOverlong4 = 1 << 6;                        // F0 80..8F
constexpr char kTwoConts = -128;                           // a continuation, then a continuation
constexpr char kCarry = kTooShort | kTooLong | kTwoConts;  // whatever the first's low nibble

__m256i Table(char t0, char t1, char t2, char t3, char t4, char t5, char t6, char t7, char t8,
              char t9, char t10, char t11, char t12, char t13, char t14, char t15) {
    return _mm256_setr_epi8(t0, t1, t2, t3, t4, t5, t6, t7, t8, t9, t10, t11, t12, t13, t14, t15,
                            t0, t1, t2, t3, t4, t5, t6, t7, t8, t9, t10, t11, t12, t13, t14, t15);
}

// Any UTF-8, by the nibbles of each pair of bytes.
class Utf8Blocks {
  public:
    // Nonzero where v, following before, is not valid UTF-8.
    __m256i Wrong(__m256i v, __m256i before) const {
        // The bytes one, two and three places back, across the vectors.
        const __m256i carried = _mm256_permute2x128_si256(before, v, 0x21);
        const __m256i back1 = _mm256_alignr_epi8(v, carried, 15);
        const __m256i back2 = _mm256_alignr_epi8(v, carried, 14);
        const __m256i back3 = _mm256_alignr_epi8(v, carried, 13);
        const __m256i faults = _mm256_and_si256(
            _mm256_and_si256(_mm256_shuffle_epi8(firstHigh_, High(back1)),
                             _mm256_shuffle_epi8(firstLow_, _mm256_and_si256(back1, low_))),
            _mm256_shuffle_epi8(secondHigh_, High(v)));
        // Third bytes follow E0..FF two back, fourth ones F0..FF three back:
        // there the top bit says continuations in a row are right.
        const __m256i third = _mm256_subs_epu8(back2, _mm256_set1_epi8(0xE0 - 0x80));
        const __m256i fourth = _mm256_subs_epu8(back3, _mm256_set1_epi8(0xF0 - 0x80));
        const __m256i inside = _mm256_and_si256(_mm256_or_si256(third, fourth), top_);
        return _mm256_xor_si256(inside, faults);
    }

    // 0xFF where the last bytes of v begin a sequence that runs on past it.
    __m256i Open(__m256i v) const {
        return _mm256_cmpgt_epi8(_mm256_subs_epu8(v, lastRoom_), _mm256_setzero_si256());
    }

  private:
    __m256i High(__m256i v) const { return _mm256_and_si256(_mm256_srli_epi16(v, 4), low_); }

    const __m256i low_ = _mm256_set1_epi8(0x0F);
    const __m256i top_ = _mm256_set1_epi8(static_cast<char>(0x80));
    const __m256i lastRoom_ =
        _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                         -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, static_cast<char>(0xF0 - 1),
                         static_cast<char>(0xE0 - 1), static_cast<char>(0xC0 - 1));
    // The first byte's high nibble: ASCII, continuation, the leads.
    const __m256i firstHigh_ = Table(
        kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTwoConts,
        kTwoConts, kTwoConts, kTwoConts, kTooShort | kOverlong2, kTooShort,
        kTooShort | kOverlong3 | kSurrogate, kTooShort | kTooLarge | kTooLarge1000 | kOverlong4);
    // The first byte's low nibble: which leads are overlong or too large.
    const __m256i firstLow_ =
        Table(kCarry | kOverlong3 | kOverlong2 | kOverlong4, kCarry | kOverlong2, kCarry, kCarry,
              kCarry | kTooLarge, kCarry | kTooLarge | kTooLarge1000,
              kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
              kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
              kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
              kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000 | kSurrogate,
              kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000);
    // The second byte's high nibble.
    const __m256i secondHigh_ = Table(
        kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
        kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 | kOverlong4,
        kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge,
        kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,
        kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge, kTooShort, kTooShort, kTooShort,
        kTooShort);
};

// ASCII and two-byte sequences only (0xC2..0xDF, 0x80..0xBF), at half the work:
// the letters of most European scripts with their spaces and punctuation.
class PairBlocks {
  public:
    // 0xFF at the leads of v.
    __m256i Leads(__m256i v) const {
        return _mm256_cmpgt_epi8(leadBelow_, _mm256_add_epi8(v, leadShift_));
    }

    // The top bit set where v, with its leads, is not ASCII and two-byte
    // sequences, leadsBefore being the leads of the 32 bytes before it.
    __m256i Wrong(__m256i v, __m256i leads, __m256i leadsBefore) const {
        const __m256i leadBefore =
            _mm256_alignr_epi8(leads, _mm256_permute2x128_si256(leadsBefore, leads, 0x21), 15);
        // Signed bytes. With 64 added after a lead (saturating), only the
        // continuations stay negative there, and they may not be anywhere
        // else, where only a lead may be negative. So in a right block the
        // sign is set exactly after a lead or at one.
        const __m256i added = _mm256_adds_epi8(v, _mm256_and_si256(leadBefore, sixtyFour_));
        return _mm256_xor_si256(added, _mm256_or_si256(leads, leadBefore));
    }

  private:
    // Signed bytes: shifted by -0x42, leads are the only ones below -98.
    const __m256i leadShift_ = _mm256_set1_epi8(-0x42);
    const __m256i leadBelow_ = _mm256_set1_epi8(-98);
    const __m256i sixtyFour_ = _mm256_set1_epi8(64);
};

// The place of the lowest bit set in bits, not 0.
std::size_t LowestBit(std::uint64_t bits) {
#if defined(_MSC_VER)
    unsigned long index = 0;
    _BitScanForward64(&index, bits);
    return index;
#else
    return static_cast<std::size_t>(__builtin_ctzll(bits));
#endif
}

__m256i Load(const unsigned char* at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

// Whether the 256 bytes at block are ASCII without a NUL: as signed bytes, all
// above 0, so one minimum answers both.
bool AsciiWithoutNul(const unsigned char* block) {
    const __m256i a = _mm256_min_epi8(_mm256_min_epi8(Load(block), Load(block + 32)),
                                      _mm256_min_epi8(Load(block + 64), Load(block + 96)));
    const __m256i b = _mm256_min_epi8(_mm256_min_epi8(Load(block + 128), Load(block + 160)),
                                      _mm256_min_epi8(Load(block + 192), Load(block + 224)));
    const __m256i notAbove0 = _mm256_cmpgt_epi8(_mm256_set1_epi8(1), _mm256_min_epi8(a, b));
    return _mm256_testz_si256(notAbove0, notAbove0);
}

// The bytewise minimum, unsigned, of lowest and the 64 bytes v0, v1: a NUL
// among the bytes passed leaves a 0 in it, looked for once at the end.
__m256i Lowest(__m256i lowest, __m256i v0, __m256i v1) {
    return _mm256_min_epu8(lowest, _mm256_min_epu8(v0, v1));
}

// The 64 bytes at block looked at by the check for any UTF-8, first being where
// the blocks began (as if after ASCII): -1 where they are wrong, else 1 where
// they leave a sequence open; right ones are taken into lowest. Out of line, so
// that its tables do not take the registers of the loop below.
SUBTITLES_NOINLINE int LookAgain(const unsigned char* block, const unsigned char* first,
                                 __m256i& lowest) {
    const Utf8Blocks any;
    const __m256i before = block == first ? _mm256_setzero_si256() : Load(block - 32);
    const __m256i v0 = Load(block);
    const __m256i v1 = Load(block + 32);
    const __m256i wrong = _mm256_or_si256(any.Wrong(v0, before), any.Wrong(v1, v0));
    if (!_mm256_testz_si256(wrong, wrong)) return -1;
    lowest = Lowest(lowest, v0, v1);
    const __m256i open = any.Open(v1);
    return _mm256_testz_si256(open, open) ? 0 : 1;
}

// From at, blocks taken by the check for any UTF-8 alone, for text with many
// three- and four-byte sequences (Chinese, say) where the cheaper check would
// hand on block after block, guessed wrong at each change: where it stopped, at
// a wrong block (then wrong is set), after 16 blocks in a row without such
// sequences, or where fewer than 64 bytes are left. at is past the first block;
// the blocks passed are taken into lowest.
SUBTITLES_NOINLINE std::size_t LongSequenceBlocks(const unsigned char* bytes, std::size_t at,
                                                  std::size_t size, __m256i& lowest, bool& wrong) {
    const Utf8Blocks any;
    // Signed, the leads 0xE0..0xFF are the bytes from -32 to -1.
    const __m256i belowLongLeads = _mm256_set1_epi8(-33);
    __m256i before = Load(bytes + at - 32);
    int without = 0;  // blocks in a row without such leads
    wrong = false;
    for (; size - at >= 64 && without < 16; at += 64) {
        const __m256i v0 = Load(bytes + at);
        const __m256i v1 = Load(bytes + at + 32);
        const __m256i faults = _mm256_or_si256(any.Wrong(v0, before), any.Wrong(v1, v0));
        if (!_mm256_testz_si256(faults, faults)) {
            wrong = true;
            return at;
        }
        lowest = Lowest(lowest, v0, v1);
        const __m256i longLeads =
            _mm256_or_si256(_mm256_and_si256(_mm256_cmpgt_epi8(v0, belowLongLeads), v0),
                            _mm256_and_si256(_mm256_cmpgt_epi8(v1, belowLongLeads), v1));
        // Counted without a branch: such blocks and others take turns.
        const bool none = _mm256_movemask_epi8(longLeads) == 0;
        without = (without + 1) * static_cast<int>(none);
        before = v1;
    }
    return at;
}

// What a block handed on by the cheaper check leaves for the next.
struct HandedOn {
    bool wrong = false;
    bool open = false;                    // a sequence not finished
    __m256i leads;                        // the leads of two-byte sequences of the last 32 bytes
    std::size_t after = ~std::size_t{0};  // the block after the last one handed on
    __m256i lowest;                       // of the bytes passed, unsigned (see Lowest)
};

// The 64 bytes at block, handed on by the cheaper check, and after two such
// blocks in a row the stretch of longer sequences that may follow: where the
// cheaper check goes on, or where it stopped at a wrong block. All of it out of
// line, so that the registers of the loop below are left as they are.
SUBTITLES_NOINLINE std::size_t HandOn(const unsigned char* bytes, std::size_t at, std::size_t size,
                                      const unsigned char* first, HandedOn& state) {
    const int again = LookAgain(bytes + at, first, state.lowest);
    state.wrong = again < 0;
    if (state.wrong) return at;
    state.open = again != 0;
    std::size_t next = at + 64;
    if (at == state.after) {
        next = LongSequenceBlocks(bytes, next, size, state.lowest, state.wrong);
        if (state.wrong) return next;
        const __m256i open = Utf8Blocks().Open(Load(bytes + next - 32));
        state.open = !_mm256_testz_si256(open, open);
    }
    state.after = at + 64;
    state.leads = PairBlocks().Leads(Load(bytes + next - 32));
    return next;
}

// From at, the blocks the cheaper check passes: where it stopped, at a block it
// hands on or where fewer than 64 bytes are left. leads and asciiInARow carry
// its state from one run to the next, lowest the bytes passed. Out of line,
// with no call in its loop, so that its constants stay in registers.
SUBTITLES_NOINLINE std::size_t PairRun(const unsigned char* bytes, std::size_t at, std::size_t size,
                                       __m256i& leads, int& asciiInARow, __m256i& lowest) {
    const PairBlocks pairs;
    const __m256i top = _mm256_set1_epi8(static_cast<char>(0x80));
    __m256i leadsBefore = leads;  // of the 32 bytes before
    int ascii = asciiInARow;      // blocks of ASCII in a row
    __m256i lowestSoFar = lowest;
    for (; size - at >= 64; at += 64) {
        // Long stretches of ASCII are passed over with one test each (after
        // ASCII no sequence is left open); the blocks with a NUL among them
        // are left to the loop. Where ASCII lines and others take turns, a
        // test for ASCII every block would be guessed wrong every other time.
        if (ascii >= 16) {
            while (size - at >= 256 && AsciiWithoutNul(bytes + at)) at += 256;
            ascii = 0;
            if (size - at < 64) break;
        }
        const __m256i v0 = Load(bytes + at);
        const __m256i v1 = Load(bytes + at + 32);
        const __m256i leads0 = pairs.Leads(v0);
        const __m256i leads1 = pairs.Leads(v1);
        const __m256i wrong =
            _mm256_or_si256(pairs.Wrong(v0, leads0, leadsBefore), pairs.Wrong(v1, leads1, leads0));
        if (!_mm256_testz_si256(wrong, top)) break;
        leadsBefore = leads1;
        lowestSoFar = Lowest(lowestSoFar, v0, v1);
        // Counted without a branch, for the same reason.
        const bool none = _mm256_movemask_epi8(_mm256_or_si256(v0, v1)) == 0;
        ascii = (ascii + 1) * static_cast<int>(none);
    }
    leads = leadsBefore;
    asciiInARow = ascii;
    lowest = lowestSoFar;
    return at;
}

}  // namespace

// Blocks of ASCII and two-byte sequences are passed by the cheaper check; the
// others, three- and four-byte sequences among them or something wrong, are
// handed on to the one for any UTF-8.
std::size_t WholeUtf8Blocks(const unsigned char* bytes, std::size_t at, std::size_t size,
                            bool& nul) {
    const unsigned char* const first = bytes + at;
    __m256i leads = _mm256_setzero_si256();
    int asciiInARow = 0;
    HandedOn handed;
    handed.lowest = _mm256_set1_epi8(static_cast<char>(0xFF));
    while (true) {
        at = PairRun(bytes, at, size, leads, asciiInARow, handed.lowest);
        if (size - at < 64) break;
        // Then the blocks after one that leaves a sequence open, too.
        do {
            at = HandOn(bytes, at, size, first, handed);
        } while (!handed.wrong && handed.open && size - at >= 64);
        if (handed.wrong) break;
        leads = handed.leads;
        asciiInARow = 0;
    }
    const __m256i nuls = _mm256_cmpeq_epi8(handed.lowest, _mm256_setzero_si256());
    nul = nul || !_mm256_testz_si256(nuls, nuls);
    return at;
}

const char* FindLineEndBlocks(const char* p, const char* end, std::uint64_t& bits) {
    const __m256i lf = _mm256_set1_epi8('\n');
    const __m256i cr = _mm256_set1_epi8('\r');
    for (; end - p >= 64; p += 64) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        const __m256i a = _mm256_or_si256(_mm256_cmpeq_epi8(x, lf), _mm256_cmpeq_epi8(x, cr));
        const __m256i b = _mm256_or_si256(_mm256_cmpeq_epi8(y, lf), _mm256_cmpeq_epi8(y, cr));
        const __m256i any = _mm256_or_si256(a, b);
        if (!_mm256_testz_si256(any, any)) {
            bits = static_cast<std::uint32_t>(_mm256_movemask_epi8(a)) |
                   std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(b))} << 32;
            return p;
        }
    }
    bits = 0;
    return p;
}

namespace {

// As in the SSE2 search: the first 64 bytes in one test, the second block
// overlapping the first in shorter texts. kStops compares a block: the unused
// slots repeat the first stop, so two do for one or two stops.
template <int kStops>
std::size_t FindStopIn(const char* text, std::size_t size, const std::uint64_t* spreads) {
    __m256i stops[kStops];
    for (int i = 0; i < kStops; ++i) {
        stops[i] = _mm256_set1_epi64x(static_cast<long long>(spreads[i]));
    }
    const auto hits = [&](std::size_t at) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + at));
        __m256i found = _mm256_cmpeq_epi8(v, stops[0]);
        for (int i = 1; i < kStops; ++i) {
            found = _mm256_or_si256(found, _mm256_cmpeq_epi8(v, stops[i]));
        }
        return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(found))};
    };
    const std::size_t last = size - 32;
    const std::size_t second = last < 32 ? last : 32;
    const std::uint64_t first = hits(0) | hits(second) << second;
    if (first != 0) return LowestBit(first);
    std::size_t i = 64;
    if (i >= size) return size;
    for (; i + 32 <= size; i += 32) {
        if (const std::uint64_t mask = hits(i)) return i + LowestBit(mask);
    }
    if (i == size) return size;
    // The last 32 bytes again, those already looked at shifted out.
    const std::uint64_t mask = hits(last) >> (i - last);
    return mask != 0 ? i + LowestBit(mask) : size;
}

}  // namespace

std::size_t FindStop(const char* text, std::size_t size, const std::uint64_t* spreads, int count) {
    return count <= 2 ? FindStopIn<2>(text, size, spreads) : FindStopIn<4>(text, size, spreads);
}

namespace {

// The bytes of v below 0x20 but 0x09..0x0D, 0x1A and 0x1B, as in the SSE2 count.
__m256i StrayControls(__m256i v) {
    const __m256i low = _mm256_cmpeq_epi8(_mm256_min_epu8(v, _mm256_set1_epi8(0x1F)), v);
    const __m256i fromTab = _mm256_sub_epi8(v, _mm256_set1_epi8(9));
    const __m256i spaces =
        _mm256_cmpeq_epi8(_mm256_min_epu8(fromTab, _mm256_set1_epi8(4)), fromTab);
    const __m256i marks =
        _mm256_cmpeq_epi8(_mm256_or_si256(v, _mm256_set1_epi8(1)), _mm256_set1_epi8(0x1B));
    return _mm256_andnot_si256(_mm256_or_si256(spaces, marks), low);
}

int CountBits(std::uint64_t bits) {
#if defined(_MSC_VER)
    int count = 0;
    for (; bits != 0; bits &= bits - 1) ++count;
    return count;
#else
    return __builtin_popcountll(bits);
#endif
}

}  // namespace

std::size_t CountStrayControls(const char* text, std::size_t size) {
    std::size_t controls = 0;
    for (std::size_t i = 0; size - i >= 64; i += 64) {
        const __m256i m0 =
            StrayControls(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i)));
        const __m256i m1 =
            StrayControls(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i + 32)));
        // Stray controls are rare: most blocks are passed over at once.
        const __m256i any = _mm256_or_si256(m0, m1);
        if (_mm256_testz_si256(any, any)) continue;
        controls += static_cast<std::size_t>(
            CountBits(static_cast<std::uint32_t>(_mm256_movemask_epi8(m0)) |
                      std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(m1))} << 32));
    }
    return controls;
}

}  // namespace subtitles::avx2

#endif
