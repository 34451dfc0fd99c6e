// The AVX2 loops of blending coverage images: 32 pixels (or 16 blocks) at a
// time, the SSE2 loops' arithmetic in each 128-bit half. Built with AVX2
// enabled for this file only and called only where the processor runs it, so
// this file uses nothing but intrinsics (no inline function of a shared
// header, whose one kept copy could then hold AVX2 instructions).
#include "frames/image_rows.h"
#include "frames/simd.h"

#if FRAMES_SSE2 && FRAMES_AVX2
#include <immintrin.h>

namespace frames::image_rows {
namespace {

inline __m256i Load(const std::uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
inline __m128i Load16(const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void Store(std::uint8_t* p, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}
inline bool AllZero(__m256i v) { return _mm256_testz_si256(v, v) != 0; }
inline bool AllFull(__m256i v) {
    return _mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(0xFF)))) ==
           -1;
}

inline __m256i Div255(__m256i x) {
    return _mm256_mulhi_epu16(_mm256_add_epi16(x, _mm256_set1_epi16(128)), _mm256_set1_epi16(257));
}

// (s * k + 2^14) >> 15 in one instruction (both under 2^15, so the signed
// multiply serves).
inline __m256i Scale(__m256i s, __m256i k) { return _mm256_mulhrs_epi16(s, k); }

struct Alpha {
    __m256i alpha;
    bool opaque;

    explicit Alpha(const Paint& p)
        : alpha(_mm256_set1_epi16(static_cast<short>(p.alpha))), opaque(p.alpha == 255) {}
    __m256i Of(__m256i c) const { return opaque ? c : Div255(_mm256_mullo_epi16(c, alpha)); }
};

// The term the frame keeps, round(d * (255 - a) / 255), 16-bit lanes.
inline __m256i Kept(__m256i d, __m256i a) {
    return Div255(_mm256_mullo_epi16(d, _mm256_sub_epi16(_mm256_set1_epi16(255), a)));
}

// add + kept for 32 bytes whose a and add come in 16-bit lanes as the bytes'
// unpacks within each half give them (lo: bytes 0-7 of each half, hi: 8-15).
inline __m256i Over(__m256i d, __m256i aLo, __m256i aHi, __m256i addLo, __m256i addHi) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i lo = Kept(_mm256_unpacklo_epi8(d, zero), aLo);
    const __m256i hi = Kept(_mm256_unpackhi_epi8(d, zero), aHi);
    return _mm256_packus_epi16(_mm256_add_epi16(lo, addLo), _mm256_add_epi16(hi, addHi));
}

// add + kept for 16 bytes whose a and add come in order in 16-bit lanes.
inline __m128i Over16(__m128i d, __m256i a, __m256i add) {
    const __m256i r = _mm256_add_epi16(Kept(_mm256_cvtepu8_epi16(d), a), add);
    return _mm256_castsi256_si128(
        _mm256_permute4x64_epi64(_mm256_packus_epi16(r, r), _MM_SHUFFLE(3, 1, 2, 0)));
}

inline short FullSample(unsigned sum, unsigned k) {
    return static_cast<short>((sum * k + 16384u) >> 15);
}

}  // namespace

void LumaAvx2(std::uint8_t* out, const std::uint8_t* coverage, int begin, int n,
              const Paint& paint) {
    const __m256i zero = _mm256_setzero_si256();
    const Alpha alpha(paint);
    const __m256i k = _mm256_set1_epi16(static_cast<short>(paint.y));
    const __m256i full = _mm256_set1_epi8(static_cast<char>(FullSample(255, paint.y)));
    int i = begin;
    for (; i + 32 <= n; i += 32) {
        const __m256i c = Load(coverage + i);
        if (AllZero(c)) continue;
        if (alpha.opaque && AllFull(c)) {
            Store(out + i, full);
            continue;
        }
        const __m256i aLo = alpha.Of(_mm256_unpacklo_epi8(c, zero));
        const __m256i aHi = alpha.Of(_mm256_unpackhi_epi8(c, zero));
        Store(out + i, Over(Load(out + i), aLo, aHi, Scale(aLo, k), Scale(aHi, k)));
    }
    LumaSse2(out, coverage, i, n, paint);
}

void RgbAvx2(std::uint8_t* out, const std::uint8_t* coverage, int begin, int n,
             const Paint& paint) {
    const __m256i zero = _mm256_setzero_si256();
    const Alpha alpha(paint);
    const __m256i opaque = _mm256_set1_epi32(
        static_cast<int>(paint.bgra[0] | paint.bgra[1] << 8 | paint.bgra[2] << 16 | 0xFFu << 24));
    // Premultiplying, round(A * channel / 255), is one rounding multiply.
    const auto kb = static_cast<short>(paint.bgraScale[0]);
    const auto kg = static_cast<short>(paint.bgraScale[1]);
    const auto kr = static_cast<short>(paint.bgraScale[2]);
    const auto ka = static_cast<short>(paint.bgraScale[3]);
    const __m256i colour =
        _mm256_setr_epi16(kb, kg, kr, ka, kb, kg, kr, ka, kb, kg, kr, ka, kb, kg, kr, ka);
    // Each of eight pixels' coverage (one per 32-bit lane) into its four bytes.
    const __m256i spread = _mm256_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12, 0,
                                            0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12);
    auto blend8 = [&](std::uint8_t* at, __m128i c8) {
        const __m256i c = _mm256_shuffle_epi8(_mm256_cvtepu8_epi32(c8), spread);
        if (AllZero(c)) return;
        const __m256i aLo = alpha.Of(_mm256_unpacklo_epi8(c, zero));
        const __m256i aHi = alpha.Of(_mm256_unpackhi_epi8(c, zero));
        Store(at, Over(Load(at), aLo, aHi, _mm256_mulhrs_epi16(aLo, colour),
                       _mm256_mulhrs_epi16(aHi, colour)));
    };
    int i = begin;
    for (; i + 32 <= n; i += 32) {
        const __m256i c = Load(coverage + i);
        if (AllZero(c)) continue;
        std::uint8_t* at = out + 4 * i;
        if (alpha.opaque && AllFull(c)) {
            for (int q = 0; q < 4; ++q) Store(at + 32 * q, opaque);
            continue;
        }
        const __m128i lo = _mm256_castsi256_si128(c);
        const __m128i hi = _mm256_extracti128_si256(c, 1);
        blend8(at, lo);
        blend8(at + 32, _mm_srli_si128(lo, 8));
        blend8(at + 64, hi);
        blend8(at + 96, _mm_srli_si128(hi, 8));
    }
    RgbSse2(out, coverage, i, n, paint);
}

void Yuy2Avx2(std::uint8_t* out, const std::uint8_t* coverage, int begin, int n,
              const Paint& paint) {
    const __m256i one = _mm256_set1_epi16(1);
    const Alpha alpha(paint);
    const auto y = static_cast<short>(paint.y);
    const auto u = static_cast<short>(paint.u[1]);
    const auto v = static_cast<short>(paint.v[1]);
    const __m256i k = _mm256_setr_epi16(y, u, y, v, y, u, y, v, y, u, y, v, y, u, y, v);
    const short fy = FullSample(255, paint.y);
    const short fu = FullSample(510, paint.u[1]);
    const short fv = FullSample(510, paint.v[1]);
    const __m256i full =
        _mm256_setr_epi16(fy, fu, fy, fv, fy, fu, fy, fv, fy, fu, fy, fv, fy, fu, fy, fv);
    const __m256i opaque = _mm256_packus_epi16(full, full);
    // Eight pairs: their pixels' alphas in order, four pairs per half.
    auto blend8 = [&](std::uint8_t* at, __m256i a) {
        const __m256i s = _mm256_add_epi16(a, _mm256_srli_epi32(a, 16));
        const __m256i b = _mm256_srli_epi16(_mm256_add_epi16(s, one), 1);
        const __m256i sLo = _mm256_shufflelo_epi16(s, _MM_SHUFFLE(2, 2, 0, 0));
        const __m256i sHi = _mm256_shufflehi_epi16(s, _MM_SHUFFLE(2, 2, 0, 0));
        const __m256i bLo = _mm256_shufflelo_epi16(b, _MM_SHUFFLE(2, 2, 0, 0));
        const __m256i bHi = _mm256_shufflehi_epi16(b, _MM_SHUFFLE(2, 2, 0, 0));
        Store(at, Over(Load(at), _mm256_unpacklo_epi16(a, bLo), _mm256_unpackhi_epi16(a, bHi),
                       Scale(_mm256_unpacklo_epi16(a, sLo), k),
                       Scale(_mm256_unpackhi_epi16(a, sHi), k)));
    };
    int i = begin;
    for (; i + 16 <= n; i += 16) {
        const __m256i c = Load(coverage + 2 * i);
        if (AllZero(c)) continue;
        std::uint8_t* at = out + 4 * i;
        if (alpha.opaque && AllFull(c)) {
            Store(at, opaque);
            Store(at + 32, opaque);
            continue;
        }
        // Either half may lie between glyphs.
        const __m128i lo = _mm256_castsi256_si128(c);
        const __m128i hi = _mm256_extracti128_si256(c, 1);
        if (_mm_testz_si128(lo, lo) == 0) blend8(at, alpha.Of(_mm256_cvtepu8_epi16(lo)));
        if (_mm_testz_si128(hi, hi) == 0) blend8(at + 32, alpha.Of(_mm256_cvtepu8_epi16(hi)));
    }
    Yuy2Sse2(out, coverage, i, n, paint);
}

void ChromaAvx2(const ChromaRow& row, int begin, int n, const Paint& paint) {
    const __m256i even = _mm256_set1_epi16(0xFF);
    const Alpha alpha(paint);
    const int index = row.twoRows ? 2 : 1;
    const __m256i ku = _mm256_set1_epi16(static_cast<short>(paint.u[index]));
    const __m256i kv = _mm256_set1_epi16(static_cast<short>(paint.v[index]));
    const __m256i round = _mm256_set1_epi16(row.twoRows ? 2 : 1);
    const __m128i shift = _mm_cvtsi32_si128(row.twoRows ? 2 : 1);
    const unsigned fullSum = row.twoRows ? 1020u : 510u;
    const char fu = static_cast<char>(FullSample(fullSum, paint.u[index]));
    const char fv = static_cast<char>(FullSample(fullSum, paint.v[index]));
    const __m128i fullU = _mm_set1_epi8(fu);
    const __m128i fullV = _mm_set1_epi8(fv);
    const __m256i fullUv = _mm256_set1_epi16(static_cast<short>((fv & 0xFF) << 8 | (fu & 0xFF)));
    auto pairs = [&](__m256i c) {
        return _mm256_add_epi16(alpha.Of(_mm256_and_si256(c, even)),
                                alpha.Of(_mm256_srli_epi16(c, 8)));
    };
    // Sixteen blocks at a time: their alpha sums in order in 16-bit lanes.
    int i = begin;
    for (; i + 16 <= n; i += 16) {
        const __m256i t = Load(row.top + 2 * i);
        const __m256i b = row.bottom ? Load(row.bottom + 2 * i) : _mm256_setzero_si256();
        if (AllZero(_mm256_or_si256(t, b))) continue;
        std::uint8_t* u = row.u + i * row.step;
        std::uint8_t* v = row.v + i * row.step;
        if (alpha.opaque && (row.bottom || !row.twoRows) &&
            AllFull(row.bottom ? _mm256_and_si256(t, b) : t)) {
            if (row.step == 1) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(u), fullU);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(v), fullV);
            } else {
                Store(u, fullUv);
            }
            continue;
        }
        __m256i s = pairs(t);
        if (row.bottom) s = _mm256_add_epi16(s, pairs(b));
        const __m256i a = _mm256_srl_epi16(_mm256_add_epi16(s, round), shift);
        const __m256i addU = Scale(s, ku);
        const __m256i addV = Scale(s, kv);
        if (row.step == 1) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(u), Over16(Load16(u), a, addU));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(v), Over16(Load16(v), a, addV));
        } else {
            // U V pairs: the unpacks of a and of U, V within each half match
            // those of the frame's bytes.
            Store(u, Over(Load(u), _mm256_unpacklo_epi16(a, a), _mm256_unpackhi_epi16(a, a),
                          _mm256_unpacklo_epi16(addU, addV), _mm256_unpackhi_epi16(addU, addV)));
        }
    }
    ChromaSse2(row, i, n, paint);
}

}  // namespace frames::image_rows

#endif
