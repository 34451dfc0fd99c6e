// The SSE2 loops of the blurs: 8 or 16 pixels at a time.
#include <bit>

#include "frames/simd.h"
#include "render/blur_rows.h"

#if FRAMES_SSE2

namespace render::blur_rows {
namespace {

inline __m128i Load(const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline __m128i Load(const std::uint16_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
// The unaligned forms are needed throughout, as the loops start at whatever pixel the caller
// names.
inline void Store(std::uint8_t* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}
inline void Store(std::uint16_t* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// ((sum + n / 2) * inverse) >> 16 in 16-bit lanes: sum + n / 2 stays below
// 2^16 and inverse below 2^15 for boxes of 3 taps and more.
inline __m128i Scale(__m128i sum, __m128i half, __m128i inverse) {
    // The high half of the 32-bit product is the shift by 16, so no lane has to be widened.
    return _mm_mulhi_epu16(_mm_add_epi16(sum, half), inverse);
}

}  // namespace

// Runs in two passes, all the sums first and then the boxes. The second pass reads prefix alone,
// so it may overwrite the row and may even write the same pixels twice.
void BoxLineSse2(std::uint8_t* row, int inkFrom, int inkTo, int from, int to, int r,
                 std::uint16_t* prefix) {
    const int n = 2 * r + 1, base = from - r, count = to - from, length = count + 2 * r + 1;
    const __m128i zero = _mm_setzero_si128();
    // prefix[i] = the ink before pixel base + i: 0 up to the ink, then 8 sums at
    // a time (three shifted adds within the vector, plus the total so far),
    // then the total.
    int i = 0;
    // The + 1 counts the entry at the first inked pixel, which is 0 as well. Fewer than 8 zeros
    // are left to the scalar loop, so no store runs into entries that hold sums.
    for (; i + 8 <= inkFrom - base + 1; i += 8) Store(prefix + i, zero);
    for (; i <= inkFrom - base; ++i) prefix[i] = 0;
    __m128i total = zero;
    int x = inkFrom;
    for (; x + 8 <= inkTo; x += 8, i += 8) {
        __m128i v =
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + x)), zero);
        // A shift by 2 bytes moves one lane. Eight lanes of 1 become 1,2,2,2,2,2,2,2 here, then
        // 1,2,3,4,4,4,4,4, then 1 to 8: each lane holds the sum of itself and those before it.
        v = _mm_add_epi16(v, _mm_slli_si128(v, 2));
        v = _mm_add_epi16(v, _mm_slli_si128(v, 4));
        v = _mm_add_epi16(v, _mm_slli_si128(v, 8));
        Store(prefix + i, _mm_add_epi16(v, total));
        // The total moves on by these 8 alone, so one add is all that waits on it.
        const __m128i last = _mm_shufflehi_epi16(v, 0xFF);
        // The shuffle spread lane 7 over the upper four lanes; the unpack copies those to the
        // lower four, so every lane of total gets the sum of the 8 pixels.
        total = _mm_add_epi16(total, _mm_unpackhi_epi64(last, last));
    }
    // All lanes of total are equal, so the lowest is enough to carry on pixel by pixel.
    auto sum = static_cast<std::uint16_t>(_mm_cvtsi128_si32(total));
    for (; x < inkTo; ++x, ++i) prefix[i] = sum = static_cast<std::uint16_t>(sum + row[x]);
    const __m128i all = _mm_set1_epi16(static_cast<short>(sum));
    for (; i + 8 <= length; i += 8) Store(prefix + i, all);
    for (; i < length; ++i) prefix[i] = sum;

    const __m128i half = _mm_set1_epi16(static_cast<short>(n / 2));
    const __m128i scale = _mm_set1_epi16(static_cast<short>(BoxInverse(n)));
    std::uint8_t* out = row + from;
    auto boxes = [&](int k) {
        // Lanes subtract modulo 2^16, which matches the cast in BoxOutPortable when the running
        // sums have wrapped.
        const __m128i lo = _mm_sub_epi16(Load(prefix + k + n), Load(prefix + k));
        const __m128i hi = _mm_sub_epi16(Load(prefix + k + 8 + n), Load(prefix + k + 8));
        Store(out + k, _mm_packus_epi16(Scale(lo, half, scale), Scale(hi, half, scale)));
    };
    int k = 0;
    // With count = 40 this does 0 to 31, and the call below does 24 to 39, writing 24 to 31 again
    // with the same values. A count under 16 goes wholly to the portable loop.
    for (; k + 16 <= count; k += 16) boxes(k);
    // The sums stay as they are: the last 16 again take the rest.
    if (k < count && count >= 16)
        boxes(count - 16);
    else
        BoxOutPortable(prefix, k, count, n, out);
}

void BoxColumnsSse2(std::uint16_t* sums, const std::uint8_t* in, const std::uint8_t* leaving,
                    std::uint8_t* out, int from, int to, int n) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi16(static_cast<short>(n / 2));
    const __m128i scale = _mm_set1_epi16(static_cast<short>(BoxInverse(n)));
    int x = from;
    for (; x + 16 <= to; x += 16) {
        const __m128i add = Load(in + x), sub = Load(leaving + x);
        // Interleaving with zero widens the bytes to 16 bits, low eight here and high eight in the
        // next line; the pack below puts them back in the same order.
        const __m128i lo = _mm_add_epi16(Load(sums + x), _mm_unpacklo_epi8(add, zero));
        const __m128i hi = _mm_add_epi16(Load(sums + x + 8), _mm_unpackhi_epi8(add, zero));
        Store(out + x, _mm_packus_epi16(Scale(lo, half, scale), Scale(hi, half, scale)));
        Store(sums + x, _mm_sub_epi16(lo, _mm_unpacklo_epi8(sub, zero)));
        Store(sums + x + 8, _mm_sub_epi16(hi, _mm_unpackhi_epi8(sub, zero)));
    }
    // x is the first column not yet done. Each column's sum is independent, so the narrower loop
    // can take over anywhere, and it does nothing when x has reached to.
    BoxColumnsPortable(sums, in, leaving, out, x, to, n);
}

void Taps3Sse2(const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t* c,
               std::uint8_t* out, int from, int to, int side, int shift) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i sides = _mm_set1_epi16(static_cast<short>(side));
    const __m128i centre = _mm_set1_epi16(static_cast<short>((1 << shift) - 2 * side));
    const __m128i half = _mm_set1_epi16(static_cast<short>((1 << shift) >> 1));
    const __m128i count = _mm_cvtsi32_si128(shift);
    auto taps = [&](__m128i av, __m128i bv, __m128i cv) {
        // The low 16 bits of each product suffice because the header's limit keeps the whole
        // rounded sum below 2^16.
        const __m128i t = _mm_add_epi16(_mm_mullo_epi16(_mm_add_epi16(av, cv), sides),
                                        _mm_add_epi16(_mm_mullo_epi16(bv, centre), half));
        // The shift must be a logical one: side 64, shift 8 and three taps of 255 give 65408,
        // which as a signed lane would be negative. Shifted by 8 it is 255.
        return _mm_srl_epi16(t, count);
    };
    int x = from;
    for (; x + 16 <= to; x += 16) {
        // A block is read in full before its store, so writing over the b row cannot disturb these
        // 16 pixels.
        const __m128i av = Load(a + x), bv = Load(b + x), cv = Load(c + x);
        const __m128i lo = taps(_mm_unpacklo_epi8(av, zero), _mm_unpacklo_epi8(bv, zero),
                                _mm_unpacklo_epi8(cv, zero));
        const __m128i hi = taps(_mm_unpackhi_epi8(av, zero), _mm_unpackhi_epi8(bv, zero),
                                _mm_unpackhi_epi8(cv, zero));
        Store(out + x, _mm_packus_epi16(lo, hi));
    }
    Taps3Portable(a, b, c, out, x, to, side, shift);
}

void FindInkSse2(const std::uint8_t* row, int from, int to, int& first, int& last) {
    const __m128i zero = _mm_setzero_si128();
    // The inked bytes of 16 as bits.
    auto inked = [&](int at) {
        // The compare marks the zero bytes, so the mask is inverted; the inversion also sets the
        // upper 16 bits, which have to be cleared again or an empty block would look inked.
        return ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(Load(row + at), zero))) &
               0xFFFFu;
    };
    first = from;
    last = to;
    for (; first + 16 <= to; first += 16)
        if (const unsigned bits = inked(first)) {
            // The lowest set bit is the first inked byte: bits 0x0028 at first = 32 give 35.
            first += std::countr_zero(bits);
            break;
        }
    // This holds when the scan ran out of whole blocks, but also when ink was found within the
    // last 15 bytes. In that case row[first] is inked and the loop stops at once.
    if (first + 16 > to) {
        while (first < to && !row[first]) ++first;
        // last still equals to here, so both results report an empty row.
        if (first == to) return;
    }
    for (; last - 16 >= first; last -= 16)
        if (const unsigned bits = inked(last - 16)) {
            // bit_width is one past the highest set bit. With last = 64 and bits 0x0005 the block
            // starts at 48, its last ink is at 50, and last becomes 51.
            last += std::bit_width(bits) - 16;
            return;
        }
    while (!row[last - 1]) --last;
}

}  // namespace render::blur_rows

#endif
