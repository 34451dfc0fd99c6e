#include "frames/blend.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "frames/frame_planes.h"
#include "frames/simd.h"
#include "frames/yuv_matrix.h"

namespace frames {
namespace {

// round(x / 255) for 0 <= x <= 255 * 255.
inline unsigned Div255(unsigned x) {
    x += 128;
    return (x + (x >> 8)) >> 8;
}

// Prepared bytes are stored in chunks of 16 keep bytes then 16 add bytes, so
// blending reads one stream beside the frame.
constexpr int kChunk = 16;

// out = min(255, add + round(out * keep / 255)) over n bytes.
void BlendBytes(std::uint8_t* out, const std::uint8_t* chunks, int n) {
    int i = 0;
#if FRAMES_SSE2
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi16(128);
    const __m128i by257 = _mm_set1_epi16(257);
    for (; i + kChunk <= n; i += kChunk, chunks += 2 * kChunk) {
        const __m128i k = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chunks));
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chunks + kChunk));
        // Opaque stretches (glyph bodies, outlines) take the overlay as it is.
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(k, zero)) == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), a);
            continue;
        }
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + i));
        __m128i lo = _mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi8(k, zero));
        __m128i hi = _mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi8(k, zero));
        // (x + 128) * 257 >> 16 is round(x / 255), as Div255 computes it.
        lo = _mm_mulhi_epu16(_mm_add_epi16(lo, half), by257);
        hi = _mm_mulhi_epu16(_mm_add_epi16(hi, half), by257);
        const __m128i r = _mm_adds_epu8(_mm_packus_epi16(lo, hi), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), r);
    }
#endif
    for (int j = 0; i < n; ++i, ++j) {
        if (j == kChunk) {
            j = 0;
            chunks += 2 * kChunk;
        }
        const unsigned v = chunks[kChunk + j] + Div255(static_cast<unsigned>(out[i]) * chunks[j]);
        out[i] = static_cast<std::uint8_t>(std::min(v, 255u));
    }
}

// The same for premultiplied BGRA pixels, whose keep is 255 - alpha: half the
// prepared bytes of the general form.
void BlendPixels(std::uint8_t* out, const std::uint8_t* pixels, int n) {
    int i = 0;
#if FRAMES_SSE2
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(255);
    const __m128i all = _mm_set1_epi8(static_cast<char>(0xFF));
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    const __m128i half = _mm_set1_epi16(128);
    const __m128i by257 = _mm_set1_epi16(257);
    auto keepOf = [&](__m128i px16) {  // two pixels in 16-bit lanes
        const __m128i alpha = _mm_shufflehi_epi16(
            _mm_shufflelo_epi16(px16, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
        return _mm_sub_epi16(full, alpha);
    };
    for (; i + kChunk <= n; i += kChunk, pixels += kChunk) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels));
        // Transparent pixels (gaps inside glyphs) stay, opaque ones replace.
        const int opaque = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(a, colour), all));
        if (opaque == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), a);
            continue;
        }
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(a, zero)) == 0xFFFF) continue;
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + i));
        __m128i lo =
            _mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), keepOf(_mm_unpacklo_epi8(a, zero)));
        __m128i hi =
            _mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), keepOf(_mm_unpackhi_epi8(a, zero)));
        lo = _mm_mulhi_epu16(_mm_add_epi16(lo, half), by257);
        hi = _mm_mulhi_epu16(_mm_add_epi16(hi, half), by257);
        const __m128i r = _mm_adds_epu8(_mm_packus_epi16(lo, hi), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), r);
    }
#endif
    for (int j = 0; i < n; ++i, ++j) {
        const unsigned keep = 255u - pixels[(j & ~3) + 3];
        const unsigned v = pixels[j] + Div255(static_cast<unsigned>(out[i]) * keep);
        out[i] = static_cast<std::uint8_t>(std::min(v, 255u));
    }
}

// Integer division rounding half away from zero (den > 0).
inline long long RoundDiv(long long num, long long den) {
    return num >= 0 ? (num + den / 2) / den : -((-num + den / 2) / den);
}

inline std::uint8_t ClampByte(long long v) {
    return static_cast<std::uint8_t>(std::clamp<long long>(v, 0, 255));
}

// Premultiplied limited-range samples in fixed point (kOne = 1.0 of a byte),
// so chroma sums over a block are exact before the one rounding.
constexpr int kShift = 16;
constexpr long long kOne = 1LL << kShift;

struct FixedMatrix {
    int y[4];  // B, G, R, alpha weights
    int u[4];
    int v[4];
};

FixedMatrix FixedMatrixFor(YuvMatrix matrix) {
    const LumaWeights w = WeightsOf(matrix);
    const double kg = 1.0 - w.kr - w.kb;
    const double ys = 219.0 / 255.0;
    const double cs = 224.0 / 255.0;
    auto fix = [](double c) { return static_cast<int>(std::lround(c * kOne)); };
    FixedMatrix m{};
    m.y[0] = fix(ys * w.kb);
    m.y[1] = fix(ys * kg);
    m.y[2] = fix(ys * w.kr);
    m.y[3] = fix(16.0 / 255.0);
    const double ub = 2.0 * (1.0 - w.kb);
    m.u[0] = fix(cs * 0.5);
    m.u[1] = fix(-cs * kg / ub);
    m.u[2] = fix(-cs * w.kr / ub);
    m.u[3] = fix(128.0 / 255.0);
    const double vr = 2.0 * (1.0 - w.kr);
    m.v[0] = fix(-cs * w.kb / vr);
    m.v[1] = fix(-cs * kg / vr);
    m.v[2] = fix(cs * 0.5);
    m.v[3] = fix(128.0 / 255.0);
    return m;
}

inline long long Apply(const int (&c)[4], std::uint32_t px) {
    return static_cast<long long>(c[0]) * (px & 0xFF) +
           static_cast<long long>(c[1]) * ((px >> 8) & 0xFF) +
           static_cast<long long>(c[2]) * ((px >> 16) & 0xFF) +
           static_cast<long long>(c[3]) * (px >> 24);
}

// Unchanged bytes between changed ones stay inside a run up to this many:
// starting a run costs more than streaming through a few identity bytes.
constexpr int kMinGap = 32;

struct ClipRect {
    int x0, y0, x1, y1;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
};

}  // namespace

PreparedOverlay::PreparedOverlay(const Overlay& overlay, const FrameLayout& layout)
    : layout_(layout) {
    if (overlay.empty() || layout.width <= 0 || layout.height <= 0) return;
    if (overlay.pixels.size() <
        static_cast<std::size_t>(overlay.width) * static_cast<std::size_t>(overlay.height))
        return;
    // Computed in 64 bits: an overlay far outside the frame must not overflow.
    const ClipRect clip{
        static_cast<int>(std::max<long long>(overlay.left, 0)),
        static_cast<int>(std::max<long long>(overlay.top, 0)),
        static_cast<int>(std::min<long long>(static_cast<long long>(overlay.left) + overlay.width,
                                             layout.width)),
        static_cast<int>(std::min<long long>(static_cast<long long>(overlay.top) + overlay.height,
                                             layout.height)),
    };
    if (clip.empty()) return;

    auto pixel = [&](int fx, int fy) {
        return overlay.pixels[static_cast<std::size_t>(fy - overlay.top) *
                                  static_cast<std::size_t>(overlay.width) +
                              static_cast<std::size_t>(fx - overlay.left)];
    };
    auto inside = [&](int fx, int fy) {
        return fx >= clip.x0 && fx < clip.x1 && fy >= clip.y0 && fy < clip.y1;
    };

    // One row of prepared bytes at a time, cut into runs of changed bytes.
    const FrameGeometry geometry = GeometryOf(layout);
    const bool rgb = layout.format == PixelFormat::Rgb32;
    // Room for the widest prepared row: 4 bytes per pixel, or per YUY2 pair.
    const std::size_t rowCapacity = 4 * static_cast<std::size_t>(clip.x1 - clip.x0 + 2);
    std::vector<std::uint8_t> rowAdd(rowCapacity);
    std::vector<std::uint8_t> rowKeep(rowCapacity);
    std::size_t filled = 0;
    auto push = [&](std::uint8_t add, std::uint8_t keep) {
        rowAdd[filled] = add;
        rowKeep[filled] = keep;
        ++filled;
    };
    auto emitRow = [&](int plane, int y, int x) {
        const PlaneGeometry& p = geometry.planes[static_cast<std::size_t>(plane)];
        const int row = layout.bottomUp && layout.format == PixelFormat::Rgb32 ? p.rows - 1 - y : y;
        const std::ptrdiff_t base = p.offset + p.stride * row + x;
        auto changedByte = [&](int i) {
            return rowAdd[static_cast<std::size_t>(i)] != 0 ||
                   rowKeep[static_cast<std::size_t>(i)] != 255;
        };
        // RGB32 runs hold whole pixels: their keep comes from the alpha byte.
        const int unit = rgb ? 4 : 1;
        auto changed = [&](int i) {
            if (!rgb) return changedByte(i);
            return changedByte(i) || changedByte(i + 1) || changedByte(i + 2) || changedByte(i + 3);
        };
        const int n = static_cast<int>(filled);
        int previousEnd = 0;
        for (int i = 0; i < n;) {
            if (!changed(i)) {
                i += unit;
                continue;
            }
            int last = i + unit - 1;  // the last changed byte
            for (int j = i + unit; j < n && j - last <= kMinGap; j += unit)
                if (changed(j)) last = j + unit - 1;
            // Whole chunks where the row has room (its identity bytes blend
            // to themselves), so the vector loop does all of the run.
            const int padded = (last + 1 - i + kChunk - 1) / kChunk * kChunk;
            const int end = std::min(n, i + padded);
            const int start = std::max(previousEnd, end - padded);
            runs_.push_back({base + start, data_.size(), end - start});
            for (int c = start; c < end; c += kChunk) {
                const int m = std::min(kChunk, end - c);
                const auto at = rowAdd.begin() + c;
                const auto kept = rowKeep.begin() + c;
                if (!rgb) {
                    data_.insert(data_.end(), kept, kept + m);
                    data_.insert(data_.end(), static_cast<std::size_t>(kChunk - m), 255);
                }
                data_.insert(data_.end(), at, at + m);
                data_.insert(data_.end(), static_cast<std::size_t>(kChunk - m), 0);
            }
            previousEnd = end;
            i = end;
        }
        filled = 0;
    };

    if (layout.format == PixelFormat::Rgb32) {
        for (int y = clip.y0; y < clip.y1; ++y) {
            for (int x = clip.x0; x < clip.x1; ++x) {
                const std::uint32_t px = pixel(x, y);
                const auto keep = static_cast<std::uint8_t>(255 - (px >> 24));
                for (int c = 0; c < 4; ++c) push(static_cast<std::uint8_t>(px >> (8 * c)), keep);
            }
            emitRow(0, y, 4 * clip.x0);
        }
        return;
    }

    const FixedMatrix m = FixedMatrixFor(MatrixForHeight(layout.height));
    const bool yuy2 = layout.format == PixelFormat::Yuy2;
    const int blockRows = yuy2 ? 1 : 2;

    // Chroma of one block (bx, by): averages over its pixels inside the frame.
    struct Chroma {
        std::uint8_t u, v, keep;
    };
    auto chromaOf = [&](int bx, int by) {
        long long su = 0, sv = 0, sa = 0;
        int n = 0;
        for (int y = by * blockRows; y < std::min((by + 1) * blockRows, layout.height); ++y) {
            for (int x = 2 * bx; x < std::min(2 * bx + 2, layout.width); ++x) {
                ++n;
                if (!inside(x, y)) continue;
                const std::uint32_t px = pixel(x, y);
                if (px == 0) continue;  // transparent: adds nothing
                su += Apply(m.u, px);
                sv += Apply(m.v, px);
                sa += px >> 24;
            }
        }
        return Chroma{ClampByte(RoundDiv(su, n * kOne)), ClampByte(RoundDiv(sv, n * kOne)),
                      ClampByte(255 - RoundDiv(sa, n))};
    };
    // A luma byte outside the overlay gets the identity.
    auto pushLuma = [&](int x, int y) {
        const std::uint32_t px = inside(x, y) ? pixel(x, y) : 0;
        if (px == 0) return push(0, 255);
        push(ClampByte(RoundDiv(Apply(m.y, px), kOne)),
             static_cast<std::uint8_t>(255 - (px >> 24)));
    };

    const int bx0 = clip.x0 / 2;
    const int bx1 = (clip.x1 - 1) / 2 + 1;
    const int by0 = clip.y0 / blockRows;
    const int by1 = (clip.y1 - 1) / blockRows + 1;

    if (yuy2) {
        for (int y = clip.y0; y < clip.y1; ++y) {
            for (int bx = bx0; bx < bx1; ++bx) {
                const Chroma c = chromaOf(bx, y);
                pushLuma(2 * bx, y);
                push(c.u, c.keep);
                pushLuma(2 * bx + 1, y);
                push(c.v, c.keep);
            }
            emitRow(0, y, 4 * bx0);
        }
        return;
    }

    for (int y = clip.y0; y < clip.y1; ++y) {
        for (int x = clip.x0; x < clip.x1; ++x) pushLuma(x, y);
        emitRow(0, y, clip.x0);
    }

    std::vector<Chroma> chroma(static_cast<std::size_t>(bx1 - bx0));
    for (int by = by0; by < by1; ++by) {
        for (int bx = bx0; bx < bx1; ++bx)
            chroma[static_cast<std::size_t>(bx - bx0)] = chromaOf(bx, by);
        if (layout.format == PixelFormat::Nv12) {
            for (const Chroma& c : chroma) {
                push(c.u, c.keep);
                push(c.v, c.keep);
            }
            emitRow(1, by, 2 * bx0);
            continue;
        }
        const int uPlane = layout.format == PixelFormat::I420 ? 1 : 2;
        for (const Chroma& c : chroma) push(c.u, c.keep);
        emitRow(uPlane, by, bx0);
        for (const Chroma& c : chroma) push(c.v, c.keep);
        emitRow(3 - uPlane, by, bx0);
    }
}

void PreparedOverlay::BlendInto(std::uint8_t* frame) const {
    for (const Run& run : runs_)
        if (layout_.format == PixelFormat::Rgb32)
            BlendPixels(frame + run.offset, data_.data() + run.data, run.length);
        else
            BlendBytes(frame + run.offset, data_.data() + run.data, run.length);
}

void BlendOverlay(const Overlay& overlay, std::uint8_t* frame, const FrameLayout& layout) {
    PreparedOverlay(overlay, layout).BlendInto(frame);
}

}  // namespace frames
