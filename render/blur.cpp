#include "render/blur.h"

#include "frames/simd.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace render {
namespace {

bool Zero8(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v == 0;
}

// In place, last row first (every row moves on in the buffer), so a bitmap
// that is reused keeps its buffer.
void Grow(Bitmap& bitmap, int by) {
    if (by <= 0 || bitmap.Empty()) return;
    const auto w = static_cast<std::size_t>(bitmap.rect.Width());
    const auto h = static_cast<std::size_t>(bitmap.rect.Height());
    const auto b = static_cast<std::size_t>(by);
    bitmap.rect = bitmap.rect.Grown(by, by);
    const auto gw = static_cast<std::size_t>(bitmap.rect.Width());
    bitmap.pixels.resize(gw * bitmap.rect.Height());
    std::uint8_t* p = bitmap.pixels.data();
    for (std::size_t y = h; y-- > 0;) {
        std::uint8_t* row = p + (y + b) * gw;
        std::memmove(row + b, p + y * w, w);
        std::memset(row, 0, b);
        std::memset(row + b + w, 0, b);
    }
    std::memset(p, 0, b * gw);
    std::memset(p + (h + b) * gw, 0, b * gw);
}

// One pass of a symmetric 3-tap kernel (side, centre, side) / total along rows
// (dx = 1) or columns (dx = width); zero outside.
void Taps3(std::uint8_t* p, int count, int stride, int lines, int lineStride, int side,
           int centre) {
    const int total = 2 * side + centre;
    for (int l = 0; l < lines; ++l) {
        std::uint8_t* q = p + static_cast<std::size_t>(l) * lineStride;
        int previous = 0;
        for (int i = 0; i < count; ++i) {
            const int here = q[static_cast<std::size_t>(i) * stride];
            const int next = i + 1 < count ? q[static_cast<std::size_t>(i + 1) * stride] : 0;
            q[static_cast<std::size_t>(i) * stride] = static_cast<std::uint8_t>(
                (side * (previous + next) + centre * here + total / 2) / total);
            previous = here;
        }
    }
}

// A box of 2r + 1 taps along rows, through a running sum over each row's inked
// stretch only (with the box's reach either side): a slanted line's bitmap is
// mostly empty.
void BoxRows(Bitmap& b, int r, std::vector<std::uint8_t>& line) {
    const int w = b.rect.Width(), n = 2 * r + 1;
    const std::uint32_t inverse = (1u << 16) / n + 1;  // sum / n as a multiply
    line.assign(static_cast<std::size_t>(w) + 2 * r + 8, 0);
    for (int y = b.rect.top; y < b.rect.bottom; ++y) {
        std::uint8_t* row = b.Row(y);
        int first = 0;
        while (first + 8 <= w && Zero8(row + first)) first += 8;
        while (first < w && !row[first]) ++first;
        if (first == w) continue;
        int last = w - 1;
        while (!row[last]) --last;
        const int from = std::max(0, first - r), to = std::min(w, last + r + 1);
        // line[k + r] = row[from + k]; zeros around.
        std::fill(line.begin(), line.begin() + r + 1, std::uint8_t{0});
        std::memcpy(line.data() + r, row + from, static_cast<std::size_t>(to - from));
        std::fill(line.begin() + r + (to - from), line.begin() + 2 * r + 1 + (to - from),
                  std::uint8_t{0});
        std::uint32_t sum = 0;
        for (int k = 0; k < 2 * r; ++k) sum += line[k];
        for (int x = from; x < to; ++x) {
            const int k = x - from;
            sum += line[k + 2 * r];
            row[x] = static_cast<std::uint8_t>(((sum + n / 2) * inverse) >> 16);
            sum -= line[k];
        }
    }
}

// The same along columns, a row at a time (running sums per column), 16
// columns at a time where SSE2 is there.
void BoxColumns(Bitmap& b, int r, std::vector<std::uint8_t>& copy,
                std::vector<std::uint16_t>& sums) {
    const int w = b.rect.Width(), h = b.rect.Height(), n = 2 * r + 1;
    const std::uint32_t inverse = (1u << 16) / n + 1;
    copy = b.pixels;
    sums.assign(static_cast<std::size_t>(w) + 16, 0);
    auto row = [&](int y) { return copy.data() + static_cast<std::size_t>(y) * w; };
    for (int y = 0; y < std::min(r, h); ++y)
        for (int x = 0; x < w; ++x) sums[x] = static_cast<std::uint16_t>(sums[x] + row(y)[x]);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* in = y + r < h ? row(y + r) : nullptr;
        const std::uint8_t* out = y - r >= 0 ? row(y - r) : nullptr;
        std::uint8_t* to = b.pixels.data() + static_cast<std::size_t>(y) * w;
        int x = 0;
#if FRAMES_SSE2
        const __m128i zero = _mm_setzero_si128();
        const __m128i half = _mm_set1_epi16(static_cast<short>(n / 2));
        const __m128i scale = _mm_set1_epi16(static_cast<short>(std::min(inverse, 65535u)));
        for (; x + 16 <= w; x += 16) {
            __m128i* at = reinterpret_cast<__m128i*>(sums.data() + x);
            __m128i lo = _mm_loadu_si128(at), hi = _mm_loadu_si128(at + 1);
            if (in) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
                lo = _mm_add_epi16(lo, _mm_unpacklo_epi8(v, zero));
                hi = _mm_add_epi16(hi, _mm_unpackhi_epi8(v, zero));
            }
            const __m128i a = _mm_mulhi_epu16(_mm_add_epi16(lo, half), scale);
            const __m128i c = _mm_mulhi_epu16(_mm_add_epi16(hi, half), scale);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + x), _mm_packus_epi16(a, c));
            if (out) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + x));
                lo = _mm_sub_epi16(lo, _mm_unpacklo_epi8(v, zero));
                hi = _mm_sub_epi16(hi, _mm_unpackhi_epi8(v, zero));
            }
            _mm_storeu_si128(at, lo);
            _mm_storeu_si128(at + 1, hi);
        }
#endif
        for (; x < w; ++x) {
            std::uint32_t sum = sums[x] + (in ? in[x] : 0);
            to[x] = static_cast<std::uint8_t>(((sum + n / 2) * inverse) >> 16);
            if (out) sum -= out[x];
            sums[x] = static_cast<std::uint16_t>(sum);
        }
    }
}

}  // namespace

void EdgeBlur(Bitmap& bitmap, int passes) {
    if (passes <= 0 || bitmap.Empty()) return;
    Grow(bitmap, passes);
    const int w = bitmap.rect.Width(), h = bitmap.rect.Height();
    for (int i = 0; i < passes; ++i) {
        Taps3(bitmap.pixels.data(), w, 1, h, w, 1, 2);
        Taps3(bitmap.pixels.data(), h, w, w, 1, 1, 2);
    }
}

void GaussianBlur(Bitmap& bitmap, double sigma) {
    BlurScratch scratch;
    GaussianBlur(bitmap, sigma, scratch);
}

void GaussianBlur(Bitmap& bitmap, double sigma, BlurScratch& scratch) {
    if (!(sigma > 0.05) || bitmap.Empty()) return;
    sigma = std::min(sigma, 64.0);  // boxes of at most 131 taps: their sums fit 16 bits
    if (sigma < 0.8) {
        // Variance 2a of the kernel (a, 1 - 2a, a).
        const double a = sigma * sigma / 2;
        const int side = static_cast<int>(std::lround(a * 256)), centre = 256 - 2 * side;
        Grow(bitmap, 1);
        const int w = bitmap.rect.Width(), h = bitmap.rect.Height();
        Taps3(bitmap.pixels.data(), w, 1, h, w, side, centre);
        Taps3(bitmap.pixels.data(), h, w, w, 1, side, centre);
        return;
    }
    // Three boxes whose variances add up to sigma^2 (widths wl or wl + 2).
    const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
    int wl = static_cast<int>(std::floor(ideal));
    if (wl % 2 == 0) --wl;
    const int wu = wl + 2;
    const int m = static_cast<int>(
        std::lround((12 * sigma * sigma - 3.0 * wl * wl - 12.0 * wl - 9) / (-4.0 * wl - 4)));
    int radii[3];
    int reach = 0;
    for (int i = 0; i < 3; ++i) {
        radii[i] = ((i < m ? wl : wu) - 1) / 2;
        reach += radii[i];
    }
    Grow(bitmap, reach);
    for (const int r : radii) {
        if (r <= 0) continue;
        BoxRows(bitmap, r, scratch.line);
        BoxColumns(bitmap, r, scratch.copy, scratch.sums);
    }
}

}  // namespace render
