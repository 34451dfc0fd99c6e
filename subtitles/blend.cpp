/*
 * Blends a premultiplied BGRA overlay into a video frame in RGB32, YUY2, NV12 or planar 4:2:0
 * layout. The constructor of PreparedOverlay does the costly part once: it clips the overlay to
 * the frame, converts colours and stores for each plane a span of "add" and "keep" bytes.
 * BlendInto then needs only out = add + out * keep / 255 for each byte, whatever the format, and
 * can be repeated for many frames of the same layout. BlendOverlay does both steps for a single
 * use. A byte the overlay does not touch carries add 0 and keep 255, which leaves the frame
 * unchanged.
 */
#include "subtitles/blend.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "subtitles/frame_planes.h"
#include "subtitles/simd.h"
#include "subtitles/yuv_matrix.h"

namespace subtitles {
namespace {

// round(x / 255) for 0 <= x <= 255 * 255.
inline unsigned Div255(unsigned x) {
    // For x = 32640 (255 * 128) the sum is 32768, and (32768 + 128) >> 8 gives 128. The largest
    // input, 65025, reaches at most 65407 on the way, so the same steps fit the unsigned 16-bit
    // lanes of the vector loop.
    x += 128;
    return (x + (x >> 8)) >> 8;
}

// out = min(255, add + round(out * keep / 255)) over n bytes.
void BlendBytes(std::uint8_t* out, const std::uint8_t* add, const std::uint8_t* keep, int n) {
    // The index is shared by both loops: the vector loop stops at the last whole group of 16 and
    // the scalar loop finishes the rest, or does all the work without SSE2. Both must round alike,
    // or the tail of a row would differ visibly.
    int i = 0;
#if SUBTITLES_SSE2
    const __m128i zero = _mm_setzero_si128();
    const __m128i all = _mm_set1_epi8(static_cast<char>(0xFF));
    const __m128i half = _mm_set1_epi16(128);
    for (; i + 16 <= n; i += 16) {
        const __m128i k = _mm_loadu_si128(reinterpret_cast<const __m128i*>(keep + i));
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(add + i));
        // Transparent stretches (most of a subtitle's box) are left alone.
        const __m128i clear = _mm_and_si128(_mm_cmpeq_epi8(k, all), _mm_cmpeq_epi8(a, zero));
        if (_mm_movemask_epi8(clear) == 0xFFFF) continue;
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + i));
        // The low 16 bits hold the whole product, which is at most 65025. It must be treated as
        // unsigned from here on, hence the logical shifts below.
        __m128i lo = _mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi8(k, zero));
        __m128i hi = _mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi8(k, zero));
        lo = _mm_add_epi16(lo, half);
        hi = _mm_add_epi16(hi, half);
        lo = _mm_srli_epi16(_mm_add_epi16(lo, _mm_srli_epi16(lo, 8)), 8);
        hi = _mm_srli_epi16(_mm_add_epi16(hi, _mm_srli_epi16(hi, 8)), 8);
        // Each lane is at most 255 here, so packing loses nothing. The saturating add does what
        // min(255, ...) does in the scalar loop.
        const __m128i r = _mm_adds_epu8(_mm_packus_epi16(lo, hi), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), r);
    }
#endif
    for (; i < n; ++i) {
        const unsigned v = add[i] + Div255(static_cast<unsigned>(out[i]) * keep[i]);
        out[i] = static_cast<std::uint8_t>(std::min(v, 255u));
    }
}

// Integer division rounding half away from zero (den > 0).
inline long long RoundDiv(long long num, long long den) {
    // Division truncates toward zero, so a negative numerator is rounded as its positive
    // counterpart: -5 / 2 gives -((5 + 1) / 2) = -3, just as 5 / 2 gives 3.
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

// The offsets of 16 and 128 are weights of alpha, because the colours are premultiplied and the
// offset has to shrink with them. Opaque black gives luma 16 and opaque white 219 + 16 = 235,
// while alpha 128 adds only about 8.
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
    // With this divisor the three colour weights of U sum to zero, so a grey pixel keeps only the
    // alpha term, the neutral 128 when opaque. The V weights work the same way.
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
    // The weights are widened before multiplying: a negative int times an unsigned channel would
    // otherwise be converted to unsigned and wrap.
    return static_cast<long long>(c[0]) * (px & 0xFF) +
           static_cast<long long>(c[1]) * ((px >> 8) & 0xFF) +
           static_cast<long long>(c[2]) * ((px >> 16) & 0xFF) +
           static_cast<long long>(c[3]) * (px >> 24);
}

// The right and bottom edges are exclusive, so equal edges mean no pixels.
struct ClipRect {
    int x0, y0, x1, y1;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
};

}  // namespace

PreparedOverlay::PreparedOverlay(const Overlay& overlay, const FrameLayout& layout)
    : layout_(layout) {
    if (overlay.empty() || layout.width <= 0 || layout.height <= 0) return;
    // The pixel lookup below does no bounds check, so a buffer shorter than width * height is
    // refused here. Each early return leaves no spans, and BlendInto then does nothing.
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
    // An overlay at left -60 with width 50 gives x0 = 0 and x1 = -10, which counts as empty. At
    // left -10 the same overlay keeps columns 0 to 39.
    if (clip.empty()) return;

    const int cw = clip.x1 - clip.x0;
    const int ch = clip.y1 - clip.y0;
    // Takes frame coordinates, and only ones within the clip: the offset into the overlay is not
    // checked.
    auto pixel = [&](int fx, int fy) {
        return overlay.pixels[static_cast<std::size_t>(fy - overlay.top) *
                                  static_cast<std::size_t>(overlay.width) +
                              static_cast<std::size_t>(fx - overlay.left)];
    };
    auto inside = [&](int fx, int fy) {
        return fx >= clip.x0 && fx < clip.x1 && fy >= clip.y0 && fy < clip.y1;
    };

    if (layout.format == PixelFormat::Rgb32) {
        // A span's x and width count bytes, not pixels, hence the factor of 4. The fourth byte of
        // each pixel is blended like the colours.
        Span s{0, 4 * clip.x0, clip.y0, 4 * cw, ch, {}, {}};
        s.add.resize(static_cast<std::size_t>(s.width) * ch);
        s.keep.resize(s.add.size());
        std::size_t i = 0;
        for (int y = clip.y0; y < clip.y1; ++y) {
            for (int x = clip.x0; x < clip.x1; ++x) {
                const std::uint32_t px = pixel(x, y);
                const auto keep = static_cast<std::uint8_t>(255 - (px >> 24));
                for (int c = 0; c < 4; ++c, ++i) {
                    s.add[i] = static_cast<std::uint8_t>(px >> (8 * c));
                    s.keep[i] = keep;
                }
            }
        }
        spans_.push_back(std::move(s));
        return;
    }

    // The matrix follows the height of the video frame, not of the overlay, so that the text
    // matches the picture around it.
    const FixedMatrix m = FixedMatrixFor(MatrixForHeight(layout.height));
    const bool yuy2 = layout.format == PixelFormat::Yuy2;
    const int blockRows = yuy2 ? 1 : 2;

    // Chroma of one block (bx, by): averages over its pixels inside the frame.
    struct Chroma {
        std::uint8_t u, v, keep;
    };
    // Pixels outside the overlay still count in n, as transparent ones. With one opaque grey pixel
    // in a block of four, add is 32 and keep is 255 - 64 = 191, so a neutral 128 in the frame
    // becomes 96 + 32 = 128 again. A block passed here must hold a pixel of the frame, or n would
    // be zero.
    auto chromaOf = [&](int bx, int by) {
        long long su = 0, sv = 0, sa = 0;
        int n = 0;
        for (int y = by * blockRows; y < std::min((by + 1) * blockRows, layout.height); ++y) {
            for (int x = 2 * bx; x < std::min(2 * bx + 2, layout.width); ++x) {
                ++n;
                if (!inside(x, y)) continue;
                const std::uint32_t px = pixel(x, y);
                su += Apply(m.u, px);
                sv += Apply(m.v, px);
                sa += px >> 24;
            }
        }
        return Chroma{ClampByte(RoundDiv(su, n * kOne)), ClampByte(RoundDiv(sv, n * kOne)),
                      ClampByte(255 - RoundDiv(sa, n))};
    };
    auto lumaAt = [&](int x, int y, std::uint8_t& add, std::uint8_t& keep) {
        if (!inside(x, y)) {
            add = 0;
            keep = 255;
            return;
        }
        const std::uint32_t px = pixel(x, y);
        add = ClampByte(RoundDiv(Apply(m.y, px), kOne));
        keep = static_cast<std::uint8_t>(255 - (px >> 24));
    };

    // Blocks cut by the clip edge are included whole. Columns 3 to 5 (x0 = 3, x1 = 6) give bx0 = 1
    // and bx1 = 3, so blocks 1 and 2 cover columns 2 to 5.
    const int bx0 = clip.x0 / 2;
    const int bx1 = (clip.x1 - 1) / 2 + 1;
    const int by0 = clip.y0 / blockRows;
    const int by1 = (clip.y1 - 1) / blockRows + 1;
    const int bw = bx1 - bx0;
    const int bh = by1 - by0;

    if (yuy2) {
        // Whole macropixels: a Y byte outside the overlay gets the identity.
        Span s{0, 4 * bx0, clip.y0, 4 * bw, ch, {}, {}};
        s.add.resize(static_cast<std::size_t>(s.width) * ch);
        s.keep.resize(s.add.size());
        std::size_t i = 0;
        for (int y = clip.y0; y < clip.y1; ++y) {
            for (int bx = bx0; bx < bx1; ++bx, i += 4) {
                const Chroma c = chromaOf(bx, y);
                lumaAt(2 * bx, y, s.add[i], s.keep[i]);
                // In a frame of odd width this column can lie past the edge; it then fails the
                // inside test and gets the identity.
                lumaAt(2 * bx + 1, y, s.add[i + 2], s.keep[i + 2]);
                s.add[i + 1] = c.u;
                s.add[i + 3] = c.v;
                s.keep[i + 1] = s.keep[i + 3] = c.keep;
            }
        }
        spans_.push_back(std::move(s));
        return;
    }

    Span luma{0, clip.x0, clip.y0, cw, ch, {}, {}};
    luma.add.resize(static_cast<std::size_t>(cw) * ch);
    luma.keep.resize(luma.add.size());
    std::size_t i = 0;
    for (int y = clip.y0; y < clip.y1; ++y)
        for (int x = clip.x0; x < clip.x1; ++x, ++i) lumaAt(x, y, luma.add[i], luma.keep[i]);
    spans_.push_back(std::move(luma));

    if (layout.format == PixelFormat::Nv12) {
        // U and V alternate in one plane, so a block takes two bytes and its index doubles as a
        // byte offset.
        Span uv{1, 2 * bx0, by0, 2 * bw, bh, {}, {}};
        uv.add.resize(static_cast<std::size_t>(uv.width) * bh);
        uv.keep.resize(uv.add.size());
        std::size_t j = 0;
        for (int by = by0; by < by1; ++by) {
            for (int bx = bx0; bx < bx1; ++bx, j += 2) {
                const Chroma c = chromaOf(bx, by);
                uv.add[j] = c.u;
                uv.add[j + 1] = c.v;
                uv.keep[j] = uv.keep[j + 1] = c.keep;
            }
        }
        spans_.push_back(std::move(uv));
        return;
    }

    // The two planar orders differ only in which plane comes first: U in plane 1 puts V in 3 - 1 =
    // 2, and the other way round.
    const int uPlane = layout.format == PixelFormat::I420 ? 1 : 2;
    Span u{uPlane, bx0, by0, bw, bh, {}, {}};
    Span v{3 - uPlane, bx0, by0, bw, bh, {}, {}};
    for (Span* s : {&u, &v}) {
        s->add.resize(static_cast<std::size_t>(bw) * bh);
        s->keep.resize(s->add.size());
    }
    std::size_t j = 0;
    for (int by = by0; by < by1; ++by) {
        for (int bx = bx0; bx < bx1; ++bx, ++j) {
            const Chroma c = chromaOf(bx, by);
            u.add[j] = c.u;
            v.add[j] = c.v;
            u.keep[j] = v.keep[j] = c.keep;
        }
    }
    spans_.push_back(std::move(u));
    spans_.push_back(std::move(v));
}

// The frame must have the layout given to the constructor, since the rows are found from it and
// the spans were clipped to its size.
void PreparedOverlay::BlendInto(std::uint8_t* frame) const {
    for (const Span& s : spans_) {
        const std::uint8_t* add = s.add.data();
        const std::uint8_t* keep = s.keep.data();
        for (int y = 0; y < s.height; ++y, add += s.width, keep += s.width)
            BlendBytes(PlaneRow(frame, layout_, s.plane, s.y + y) + s.x, add, keep, s.width);
    }
}

void BlendOverlay(const Overlay& overlay, std::uint8_t* frame, const FrameLayout& layout) {
    PreparedOverlay(overlay, layout).BlendInto(frame);
}

}  // namespace subtitles
