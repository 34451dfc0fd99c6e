// The SSE2 loops of blending coverage images: 16 pixels (or 8 chroma blocks)
// at a time. A stretch without coverage is passed over after one compare; one
// fully covered by an opaque image is stored without arithmetic.
#include "frames/image_rows.h"
#include "frames/simd.h"

#if FRAMES_SSE2

namespace frames::image_rows {
namespace {

inline __m128i Load(const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void Store(std::uint8_t* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}
inline __m128i Load8(const std::uint8_t* p) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}
inline void Store8(std::uint8_t* p, __m128i v) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
}
inline bool AllZero(__m128i v) {
    return _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())) == 0xFFFF;
}
inline bool AllFull(__m128i v) {
    return _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0xFF)))) == 0xFFFF;
}

// round(x / 255) per 16-bit lane, x <= 255 * 255: (x + 128) * 257 >> 16.
inline __m128i Div255(__m128i x) {
    return _mm_mulhi_epu16(_mm_add_epi16(x, _mm_set1_epi16(128)), _mm_set1_epi16(257));
}

// (s * k + 2^14) >> 15 per 16-bit lane: twice the product's high half, plus
// the rounded top bit of its low half, (L + 2^14) >> 15 = ((L >> 1) + 2^13) >> 14
// (which keeps the sum within 16 bits).
inline __m128i Scale(__m128i s, __m128i k) {
    const __m128i high = _mm_mulhi_epu16(s, k);
    const __m128i low = _mm_srli_epi16(_mm_mullo_epi16(s, k), 1);
    return _mm_add_epi16(_mm_add_epi16(high, high),
                         _mm_srli_epi16(_mm_add_epi16(low, _mm_set1_epi16(8192)), 14));
}

// Coverage (16-bit lanes) to alpha.
struct Alpha {
    __m128i alpha;
    bool opaque;

    explicit Alpha(const Paint& p)
        : alpha(_mm_set1_epi16(static_cast<short>(p.alpha))), opaque(p.alpha == 255) {}
    __m128i Of(__m128i c) const { return opaque ? c : Div255(_mm_mullo_epi16(c, alpha)); }
};

// add + round(d * (255 - a) / 255) for 16 bytes, a and add in 16-bit lanes
// (low and high halves), saturated by the pack.
inline __m128i Over(__m128i d, __m128i aLo, __m128i aHi, __m128i addLo, __m128i addHi) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(255);
    const __m128i lo =
        Div255(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), _mm_sub_epi16(full, aLo)));
    const __m128i hi =
        Div255(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), _mm_sub_epi16(full, aHi)));
    return _mm_packus_epi16(_mm_add_epi16(lo, addLo), _mm_add_epi16(hi, addHi));
}

// The sample a fully covered pixel or block of an opaque image takes: the
// scale applied to the sum of its pixels' full alphas.
inline short FullSample(unsigned sum, unsigned k) {
    return static_cast<short>((sum * k + 16384u) >> 15);
}

}  // namespace

void LumaSse2(std::uint8_t* out, const std::uint8_t* coverage, int begin, int n,
              const Paint& paint) {
    const __m128i zero = _mm_setzero_si128();
    const Alpha alpha(paint);
    const __m128i k = _mm_set1_epi16(static_cast<short>(paint.y));
    const __m128i full = _mm_set1_epi8(static_cast<char>(FullSample(255, paint.y)));
    int i = begin;
    for (; i + 16 <= n; i += 16) {
        const __m128i c = Load(coverage + i);
        if (AllZero(c)) continue;
        if (alpha.opaque && AllFull(c)) {
            Store(out + i, full);
            continue;
        }
        const __m128i aLo = alpha.Of(_mm_unpacklo_epi8(c, zero));
        const __m128i aHi = alpha.Of(_mm_unpackhi_epi8(c, zero));
        Store(out + i, Over(Load(out + i), aLo, aHi, Scale(aLo, k), Scale(aHi, k)));
    }
    LumaPortable(out, coverage, i, n, paint);
}

void RgbSse2(std::uint8_t* out, const std::uint8_t* coverage, int begin, int n,
             const Paint& paint) {
    const __m128i zero = _mm_setzero_si128();
    const Alpha alpha(paint);
    const __m128i colour = _mm_setr_epi16(paint.bgra[0], paint.bgra[1], paint.bgra[2], 255,
                                          paint.bgra[0], paint.bgra[1], paint.bgra[2], 255);
    const __m128i opaque = _mm_packus_epi16(colour, colour);
    // Four pixels, each one's coverage in its four bytes.
    auto blend4 = [&](std::uint8_t* at, __m128i c) {
        if (AllZero(c)) return;
        const __m128i aLo = alpha.Of(_mm_unpacklo_epi8(c, zero));
        const __m128i aHi = alpha.Of(_mm_unpackhi_epi8(c, zero));
        Store(at, Over(Load(at), aLo, aHi, Div255(_mm_mullo_epi16(aLo, colour)),
                       Div255(_mm_mullo_epi16(aHi, colour))));
    };
    int i = begin;
    for (; i + 16 <= n; i += 16) {
        const __m128i c = Load(coverage + i);
        if (AllZero(c)) continue;
        std::uint8_t* at = out + 4 * i;
        if (alpha.opaque && AllFull(c)) {
            for (int q = 0; q < 4; ++q) Store(at + 16 * q, opaque);
            continue;
        }
        const __m128i lo = _mm_unpacklo_epi8(c, c);
        const __m128i hi = _mm_unpackhi_epi8(c, c);
        blend4(at, _mm_unpacklo_epi16(lo, lo));
        blend4(at + 16, _mm_unpackhi_epi16(lo, lo));
        blend4(at + 32, _mm_unpacklo_epi16(hi, hi));
        blend4(at + 48, _mm_unpackhi_epi16(hi, hi));
    }
    RgbPortable(out, coverage, i, n, paint);
}

void Yuy2Sse2(std::uint8_t* out, const std::uint8_t* coverage, int begin, int n,
              const Paint& paint) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi16(1);
    const Alpha alpha(paint);
    // Per 16-bit lane of Y0 U Y1 V Y0 U Y1 V: the sample's scale.
    const auto y = static_cast<short>(paint.y);
    const auto u = static_cast<short>(paint.u[1]);
    const auto v = static_cast<short>(paint.v[1]);
    const __m128i k = _mm_setr_epi16(y, u, y, v, y, u, y, v);
    // A fully covered pair of an opaque image: its samples, twice.
    const short fy = FullSample(255, paint.y);
    const short fu = FullSample(510, paint.u[1]);
    const short fv = FullSample(510, paint.v[1]);
    const __m128i full = _mm_setr_epi16(fy, fu, fy, fv, fy, fu, fy, fv);
    const __m128i opaque = _mm_packus_epi16(full, full);
    // Four pairs: their pixels' alphas a (8 lanes) and, in even lanes, the
    // pairs' sums s and block alphas b.
    auto blend4 = [&](std::uint8_t* at, __m128i a) {
        const __m128i s = _mm_add_epi16(a, _mm_srli_epi32(a, 16));
        const __m128i b = _mm_srli_epi16(_mm_add_epi16(s, one), 1);
        const __m128i sLo = _mm_shufflelo_epi16(s, _MM_SHUFFLE(2, 2, 0, 0));
        const __m128i sHi = _mm_shufflehi_epi16(s, _MM_SHUFFLE(2, 2, 0, 0));
        const __m128i bLo = _mm_shufflelo_epi16(b, _MM_SHUFFLE(2, 2, 0, 0));
        const __m128i bHi = _mm_shufflehi_epi16(b, _MM_SHUFFLE(2, 2, 0, 0));
        // Lanes Y0 U Y1 V of two pairs: alphas a0 b a1 b, sums a0 s a1 s.
        const __m128i keepLo = _mm_unpacklo_epi16(a, bLo);
        const __m128i keepHi = _mm_unpackhi_epi16(a, bHi);
        const __m128i addLo = Scale(_mm_unpacklo_epi16(a, sLo), k);
        const __m128i addHi = Scale(_mm_unpackhi_epi16(a, sHi), k);
        Store(at, Over(Load(at), keepLo, keepHi, addLo, addHi));
    };
    int i = begin;
    for (; i + 8 <= n; i += 8) {
        const __m128i c = Load(coverage + 2 * i);
        if (AllZero(c)) continue;
        std::uint8_t* at = out + 4 * i;
        if (alpha.opaque && AllFull(c)) {
            Store(at, opaque);
            Store(at + 16, opaque);
            continue;
        }
        blend4(at, alpha.Of(_mm_unpacklo_epi8(c, zero)));
        blend4(at + 16, alpha.Of(_mm_unpackhi_epi8(c, zero)));
    }
    Yuy2Portable(out, coverage, i, n, paint);
}

void ChromaSse2(const ChromaRow& row, int begin, int n, const Paint& paint) {
    const __m128i even = _mm_set1_epi16(0xFF);
    const Alpha alpha(paint);
    const int index = row.twoRows ? 2 : 1;
    const __m128i ku = _mm_set1_epi16(static_cast<short>(paint.u[index]));
    const __m128i kv = _mm_set1_epi16(static_cast<short>(paint.v[index]));
    const __m128i round = _mm_set1_epi16(row.twoRows ? 2 : 1);
    const __m128i shift = _mm_cvtsi32_si128(row.twoRows ? 2 : 1);
    const unsigned fullSum = row.twoRows ? 1020u : 510u;
    const __m128i fullU = _mm_set1_epi8(static_cast<char>(FullSample(fullSum, paint.u[index])));
    const __m128i fullV = _mm_set1_epi8(static_cast<char>(FullSample(fullSum, paint.v[index])));
    // Alphas of eight blocks' pixel pairs, summed.
    auto pairs = [&](__m128i c) {
        return _mm_add_epi16(alpha.Of(_mm_and_si128(c, even)), alpha.Of(_mm_srli_epi16(c, 8)));
    };
    // Eight blocks at a time: their alpha sums in 16-bit lanes.
    int i = begin;
    for (; i + 8 <= n; i += 8) {
        const __m128i t = Load(row.top + 2 * i);
        const __m128i b = row.bottom ? Load(row.bottom + 2 * i) : _mm_setzero_si128();
        if (AllZero(_mm_or_si128(t, b))) continue;
        std::uint8_t* u = row.u + i * row.step;
        std::uint8_t* v = row.v + i * row.step;
        if (alpha.opaque && (row.bottom || !row.twoRows) &&
            AllFull(row.bottom ? _mm_and_si128(t, b) : t)) {
            if (row.step == 1) {
                Store8(u, fullU);
                Store8(v, fullV);
            } else {
                Store(u, _mm_unpacklo_epi8(fullU, fullV));
            }
            continue;
        }
        __m128i sum = pairs(t);
        if (row.bottom) sum = _mm_add_epi16(sum, pairs(b));
        const __m128i a = _mm_srl_epi16(_mm_add_epi16(sum, round), shift);
        const __m128i addU = Scale(sum, ku);
        const __m128i addV = Scale(sum, kv);
        if (row.step == 1) {
            Store8(u, Over(Load8(u), a, a, addU, addU));
            Store8(v, Over(Load8(v), a, a, addV, addV));
        } else {
            Store(u, Over(Load(u), _mm_unpacklo_epi16(a, a), _mm_unpackhi_epi16(a, a),
                          _mm_unpacklo_epi16(addU, addV), _mm_unpackhi_epi16(addU, addV)));
        }
    }
    ChromaPortable(row, i, n, paint);
}

}  // namespace frames::image_rows

#endif
