#include "render/blur.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "frames/simd.h"
#include "render/blur_rows.h"

namespace render {
namespace {

using Extent = BlurScratch::Extent;

struct Kernels {
    blur_rows::BoxLine boxLine;
    blur_rows::BoxColumns boxColumns;
    blur_rows::Taps3 taps3;
    blur_rows::FindInk findInk;
};

Kernels ActiveKernels() {
    switch (frames::ActiveSimdLevel()) {
#if FRAMES_SSE2 && FRAMES_AVX2
        case frames::SimdLevel::Avx2:
            return {blur_rows::BoxLineAvx2, blur_rows::BoxColumnsAvx2, blur_rows::Taps3Avx2,
                    blur_rows::FindInkAvx2};
#endif
#if FRAMES_SSE2
        case frames::SimdLevel::Sse2:
            return {blur_rows::BoxLineSse2, blur_rows::BoxColumnsSse2, blur_rows::Taps3Sse2,
                    blur_rows::FindInkSse2};
#endif
        default:
            return {blur_rows::BoxLinePortable, blur_rows::BoxColumnsPortable,
                    blur_rows::Taps3Portable, blur_rows::FindInkPortable};
    }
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

// One blur's passes over a bitmap, in place. Each row's inked stretch is kept
// up to date, so that the passes skip the empty parts (a slanted line's bitmap
// is mostly empty); a pass down the columns keeps copies of the rows it has
// overwritten while later rows still read them.
class Sweep {
  public:
    Sweep(Bitmap& b, BlurScratch& s)
        : s_(s), k_(ActiveKernels()), p_(b.pixels.data()), w_(b.rect.Width()), h_(b.rect.Height()) {
        s_.ink.resize(static_cast<std::size_t>(h_));
        for (int y = 0; y < h_; ++y) s_.ink[y] = InkedIn(y, {0, w_});
        s_.zeros.assign(static_cast<std::size_t>(w_), 0);
    }

    // A box of 2r + 1 taps along every row.
    void BoxRows(int r) {
        s_.prefix.resize(static_cast<std::size_t>(w_) + 2 * r + 1);
        for (int y = 0; y < h_; ++y) {
            Extent& ink = s_.ink[y];
            if (ink.Empty()) continue;
            const Extent e{std::max(0, ink.from - r), std::min(w_, ink.to + r)};
            k_.boxLine(Row(y), ink.from, ink.to, e.from, e.to, r, s_.prefix.data());
            ink = e;
        }
    }

    // The same down the columns, a row at a time through running sums per column.
    void BoxColumns(int r, bool rowsFollow) {
        const int n = 2 * r + 1;
        Reach(r);
        s_.sums.assign(static_cast<std::size_t>(w_), 0);
        for (int y = 0; y < std::min(r, h_); ++y) {
            const std::uint8_t* row = Row(y);
            for (int x = s_.ink[y].from; x < s_.ink[y].to; ++x)
                s_.sums[x] = static_cast<std::uint16_t>(s_.sums[x] + row[x]);
        }
        Keep(r + 1);
        for (int y = 0; y < h_; ++y) {
            KeepRow(y);
            const Extent u = s_.reached[y];
            if (u.Empty()) continue;
            k_.boxColumns(s_.sums.data(), y + r < h_ ? Row(y + r) : Zeros(), Kept(y - r), Row(y),
                          u.from, u.to, n);
        }
        Reached(rowsFollow);
    }

    // The 3-tap kernel (side, 2^shift - 2 side, side) / 2^shift along rows.
    void Taps3Rows(int side, int shift) {
        for (int y = 0; y < h_; ++y) {
            Extent& ink = s_.ink[y];
            if (ink.Empty()) continue;
            const Extent e{std::max(0, ink.from - 1), std::min(w_, ink.to + 1)};
            const std::uint8_t* line = Line(y, e, 1);
            k_.taps3(line, line + 1, line + 2, Row(y) + e.from, 0, e.to - e.from, side, shift);
            ink = e;
        }
    }

    void Taps3Columns(int side, int shift, bool rowsFollow) {
        Reach(1);
        Keep(2);
        for (int y = 0; y < h_; ++y) {
            const std::uint8_t* here = KeepRow(y);
            const Extent u = s_.reached[y];
            if (u.Empty()) continue;
            k_.taps3(Kept(y - 1), here, y + 1 < h_ ? Row(y + 1) : Zeros(), Row(y), u.from, u.to,
                     side, shift);
        }
        Reached(rowsFollow);
    }

  private:
    std::uint8_t* Row(int y) { return p_ + static_cast<std::size_t>(y) * w_; }
    // The inked stretch of row y within `within` (empty when there is none).
    Extent InkedIn(int y, Extent within) {
        Extent e;
        k_.findInk(Row(y), within.from, within.to, e.from, e.to);
        return e.Empty() ? Extent{} : e;
    }
    const std::uint8_t* Zeros() const { return s_.zeros.data(); }

    // A row's stretch `e` with `pad` zeros either side, in the line buffer.
    const std::uint8_t* Line(int y, Extent e, int pad) {
        const auto count = static_cast<std::size_t>(e.to - e.from);
        const auto p = static_cast<std::size_t>(pad);
        s_.line.resize(count + 2 * p);
        std::memset(s_.line.data(), 0, p);
        std::memcpy(s_.line.data() + p, Row(y) + e.from, count);
        std::memset(s_.line.data() + p + count, 0, p);
        return s_.line.data();
    }

    // The columns a pass down them writes at each row: those that a row within
    // its reach inks. Elsewhere the result stays 0.
    void Reach(int r) {
        s_.reached.resize(static_cast<std::size_t>(h_));
        for (int y = 0; y < h_; ++y) {
            // Empty rows as the widest empty stretch, so that min and max unite.
            int from = w_, to = 0;
            for (int j = std::max(0, y - r); j <= std::min(h_ - 1, y + r); ++j) {
                const Extent e = s_.ink[j];
                from = std::min(from, e.Empty() ? w_ : e.from);
                to = std::max(to, e.Empty() ? 0 : e.to);
            }
            Extent u = from < to ? Extent{from, to} : Extent{};
            // Whole vectors: columns past the ink come out 0 all the same.
            if (!u.Empty()) u = {u.from & ~31, std::min(w_, (u.to + 31) & ~31)};
            s_.reached[y] = u;
        }
    }
    // After a pass down the columns: each row's ink within what it reached,
    // looked up where a pass along the rows follows, else what it reached.
    void Reached(bool rowsFollow) {
        if (!rowsFollow) {
            s_.ink.swap(s_.reached);
            return;
        }
        for (int y = 0; y < h_; ++y) s_.ink[y] = InkedIn(y, s_.reached[y]);
    }

    // `slots` rows of copies, all zero.
    void Keep(int slots) {
        slots_ = slots;
        s_.kept.assign(static_cast<std::size_t>(slots) * w_, 0);
        s_.keptInk.assign(static_cast<std::size_t>(slots), Extent{});
    }
    // Row y as it is now (0 outside its ink) into its slot.
    const std::uint8_t* KeepRow(int y) {
        const auto slot = static_cast<std::size_t>(y % slots_);
        std::uint8_t* to = s_.kept.data() + slot * w_;
        Extent& was = s_.keptInk[slot];
        if (!was.Empty()) std::memset(to + was.from, 0, static_cast<std::size_t>(was.Width()));
        was = s_.ink[y];
        if (!was.Empty())
            std::memcpy(to + was.from, Row(y) + was.from, static_cast<std::size_t>(was.Width()));
        return to;
    }
    const std::uint8_t* Kept(int y) const {
        return y < 0 ? Zeros() : s_.kept.data() + static_cast<std::size_t>(y % slots_) * w_;
    }

    BlurScratch& s_;
    const Kernels k_;
    std::uint8_t* p_;
    int w_, h_;
    int slots_ = 1;
};

}  // namespace

void EdgeBlur(Bitmap& bitmap, int passes) {
    BlurScratch scratch;
    EdgeBlur(bitmap, passes, scratch);
}

void EdgeBlur(Bitmap& bitmap, int passes, BlurScratch& scratch) {
    if (passes <= 0 || bitmap.Empty()) return;
    Grow(bitmap, passes);
    Sweep sweep(bitmap, scratch);
    for (int i = 0; i < passes; ++i) {
        sweep.Taps3Rows(1, 2);
        sweep.Taps3Columns(1, 2, i + 1 < passes);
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
        // Variance 2a of the kernel (a, 1 - 2a, a), in 256ths.
        const double a = sigma * sigma / 2;
        const int side = static_cast<int>(std::lround(a * 256));
        Grow(bitmap, 1);
        Sweep sweep(bitmap, scratch);
        sweep.Taps3Rows(side, 8);
        sweep.Taps3Columns(side, 8, false);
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
    // All three along the rows, then all three down the columns: the same blur
    // (each box still rounds to whole levels), each row's ink found once.
    Sweep sweep(bitmap, scratch);
    for (const int r : radii)
        if (r > 0) sweep.BoxRows(r);
    for (int i = 0; i < 3; ++i)
        if (radii[i] > 0) sweep.BoxColumns(radii[i], false);
}

}  // namespace render
