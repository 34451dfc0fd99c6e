/*
 * Turns coverage masks and straight colours into premultiplied 32-bit pixels. ComposeImages sizes
 * the overlay to the union of the images, clears it, then hands each image to PaintRow one row at
 * a time, so later images land over earlier ones. PaintRow takes four pixels at a time where SSE2
 * is active and finishes the row with Over; both paths round alike, so a pixel's value does not
 * depend on which one drew it. CutOutFill works earlier in the chain, on masks alone, and changes
 * the border in place.
 */
#include "render/paint.h"

#include "frames/simd.h"

#include <algorithm>
#include <cstring>

namespace render {

// Adding 127 before the division rounds to nearest: 200 scaled by 128 is 25727 / 255 = 100. A `by`
// of 255 leaves the opacity as it was.
subtitles::Colour Faded(subtitles::Colour colour, std::uint8_t by) {
    colour.a = static_cast<std::uint8_t>((colour.a * by + 127) / 255);
    return colour;
}

namespace {

// Tests eight coverage bytes at once. The copy allows any alignment, but all eight bytes must be
// readable.
bool Zero8(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v == 0;
}

// x / 255 rounded, exact for 0..65535.
inline unsigned Div255(unsigned x) { return ((x + 128) * 257) >> 16; }

// Source pixel a (0..255) of the colour's premultiplied channels, "over" d.
inline std::uint32_t Over(unsigned r, unsigned g, unsigned b, unsigned a, std::uint32_t d) {
    // The colour is straight and gets multiplied by a here, while d is already premultiplied and
    // is only scaled by what a leaves. Red 255 at a = 128 over opaque blue gives 0xFF80007F: red
    // 128, blue 127, alpha 128 + 127.
    const unsigned keep = 255 - a;
    const unsigned sr = Div255(r * a), sg = Div255(g * a), sb = Div255(b * a);
    const unsigned na = a + Div255((d >> 24) * keep);
    const unsigned nr = sr + Div255(((d >> 16) & 0xFF) * keep);
    const unsigned ng = sg + Div255(((d >> 8) & 0xFF) * keep);
    const unsigned nb = sb + Div255((d & 0xFF) * keep);
    return (std::min(255u, na) << 24) | (std::min(255u, nr) << 16) | (std::min(255u, ng) << 8) |
           std::min(255u, nb);
}

// One row of the plain case: coverage `from` in a colour over `to`.
void PaintRow(const std::uint8_t* from, std::uint32_t* to, int count, unsigned r, unsigned g,
              unsigned b, unsigned alpha) {
    int x = 0;
#if FRAMES_SSE2
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi16(128);
    const __m128i k257 = _mm_set1_epi16(257);
    const __m128i ones = _mm_set1_epi16(255);
    const __m128i opacity = _mm_set1_epi16(static_cast<short>(alpha));
    // B, G, R, 255 for two pixels: the alpha lane comes out as the pixel's own alpha.
    const __m128i colour =
        _mm_setr_epi16(static_cast<short>(b), static_cast<short>(g), static_cast<short>(r), 255,
                       static_cast<short>(b), static_cast<short>(g), static_cast<short>(r), 255);
    // The largest product, 65025, plus 128 still fits an unsigned 16-bit lane, and the high half
    // of the multiply is the shift by 16, so this equals Div255.
    auto div255 = [&](__m128i v) { return _mm_mulhi_epu16(_mm_add_epi16(v, half), k257); };
    auto blend = [&](__m128i cover, __m128i d) {
        const __m128i a = div255(_mm_mullo_epi16(cover, opacity));
        const __m128i s = div255(_mm_mullo_epi16(colour, a));
        return _mm_adds_epu16(s, div255(_mm_mullo_epi16(d, _mm_sub_epi16(ones, a))));
    };
    const std::uint32_t opaque = 0xFF000000u | (r << 16) | (g << 8) | b;
    const __m128i solidFour = _mm_set1_epi32(static_cast<int>(opaque));
    // Checked at run time: below this level the loop is not entered and the scalar code takes the
    // row from x = 0.
    const bool sse2 = frames::ActiveSimdLevel() >= frames::SimdLevel::Sse2;
    for (; sse2 && x + 4 <= count; x += 4) {
        std::uint32_t four;
        std::memcpy(&four, from + x, 4);
        if (four == 0) continue;
        if (four == 0xFFFFFFFFu && alpha == 255) {
            // Inside the shape: the colour itself.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + x), solidFour);
            continue;
        }
        // Each coverage byte is widened to 16 bits and repeated four times, so one multiply scales
        // all four channels of its pixel.
        const __m128i c16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(four)), zero);
        const __m128i c32 = _mm_unpacklo_epi16(c16, c16);  // c0 c0 c1 c1 c2 c2 c3 c3
        const __m128i lo = _mm_unpacklo_epi32(c32, c32);   // c0 x4, c1 x4
        const __m128i hi = _mm_unpackhi_epi32(c32, c32);   // c2 x4, c3 x4
        __m128i* at = reinterpret_cast<__m128i*>(to + x);
        const __m128i d = _mm_loadu_si128(at);
        const __m128i outLo = blend(lo, _mm_unpacklo_epi8(d, zero));
        const __m128i outHi = blend(hi, _mm_unpackhi_epi8(d, zero));
        _mm_storeu_si128(at, _mm_packus_epi16(outLo, outHi));
    }
#endif
    const std::uint32_t solid = 0xFF000000u | (r << 16) | (g << 8) | b;
    for (; x < count; ++x) {
        const unsigned c = from[x];
        if (!c) continue;
        // Coverage and opacity combine into one alpha: 128 and 128 give 64. A faint product such
        // as 1 * 100 rounds to 0 and leaves the pixel alone.
        const unsigned a = Div255(c * alpha);
        if (a == 255)
            to[x] = solid;
        else if (a)
            to[x] = Over(r, g, b, a, to[x]);
    }
}

}  // namespace

bool ComposeImages(std::span<const frames::CoverageImage> images, frames::Overlay& overlay) {
    Rect bounds;
    for (const frames::CoverageImage& i : images)
        if (!i.empty()) bounds = bounds.Union({i.left, i.top, i.left + i.width, i.top + i.height});
    overlay.left = bounds.left;
    overlay.top = bounds.top;
    overlay.width = bounds.Width();
    overlay.height = bounds.Height();
    // Cleared before the empty check, so a reused overlay keeps no old pixels when false is
    // returned.
    overlay.pixels.assign(static_cast<std::size_t>(bounds.Width()) * bounds.Height(), 0);
    if (bounds.Empty()) return false;
    for (const frames::CoverageImage& i : images) {
        if (i.empty()) continue;
        // The offsets are not negative, because the bounds hold every image that is not empty.
        // Overlay rows are exactly width pixels apart, whereas coverage rows step by the image's
        // own stride.
        std::uint32_t* to = overlay.pixels.data() +
                            static_cast<std::size_t>(i.top - bounds.top) * overlay.width +
                            (i.left - bounds.left);
        for (int y = 0; y < i.height; ++y)
            PaintRow(i.coverage + y * i.stride, to + static_cast<std::size_t>(y) * overlay.width,
                     i.width, i.r, i.g, i.b, i.a);
    }
    return true;
}

void CutOutFill(Bitmap& border, const Bitmap& fill, std::uint8_t fillAlpha) {
    // Border pixels outside the overlap keep their coverage.
    const Rect area = border.rect.Intersect(fill.rect);
    for (int y = area.top; y < area.bottom; ++y) {
        // Shifted back by the rectangle's left, so both rows are indexed by the same x although
        // the rectangles may start at different columns.
        std::uint8_t* b = border.Row(y) - border.rect.left;
        const std::uint8_t* f = fill.Row(y) - fill.rect.left;
        for (int x = area.left; x < area.right; ++x) {
            while (x + 8 <= area.right && Zero8(f + x)) x += 8;
            // The skip can end exactly at the right edge, where f[x] must not be read.
            if (x >= area.right) break;
            const unsigned fc = f[x];
            if (!fc) continue;
            const unsigned bc = b[x];
            // Also keeps the unsigned bc - fc below from wrapping, and takes the one case where
            // the divisor would be 0.
            if (bc <= fc || (fc == 255 && fillAlpha == 255)) {
                b[x] = 0;
                continue;
            }
            // What the text leaves of the pixel: 1 - fill * alpha, in 1/65025.
            const unsigned open = 65025 - fc * fillAlpha;
            b[x] =
                static_cast<std::uint8_t>(open == 0 ? 0 : std::min(255u, (bc - fc) * 65025 / open));
        }
    }
}

}  // namespace render
