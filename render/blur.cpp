#include "render/blur.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace render {
namespace {

void Grow(Bitmap& bitmap, int by) {
    if (by <= 0 || bitmap.Empty()) return;
    Bitmap grown;
    grown.Reset(bitmap.rect.Grown(by, by));
    for (int y = bitmap.rect.top; y < bitmap.rect.bottom; ++y)
        std::memcpy(grown.Row(y) + by, bitmap.Row(y),
                    static_cast<std::size_t>(bitmap.rect.Width()));
    bitmap = std::move(grown);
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

// A box of 2r + 1 taps along rows, through a running sum.
void BoxRows(Bitmap& b, int r, std::vector<std::uint8_t>& line) {
    const int w = b.rect.Width(), n = 2 * r + 1;
    line.resize(static_cast<std::size_t>(w));
    for (int y = b.rect.top; y < b.rect.bottom; ++y) {
        std::uint8_t* row = b.Row(y);
        std::memcpy(line.data(), row, line.size());
        int sum = 0;
        for (int x = 0; x < std::min(r, w); ++x) sum += line[x];
        for (int x = 0; x < w; ++x) {
            if (x + r < w) sum += line[x + r];
            row[x] = static_cast<std::uint8_t>((sum + n / 2) / n);
            if (x - r >= 0) sum -= line[x - r];
        }
    }
}

// The same along columns, a row at a time (running sums per column).
void BoxColumns(Bitmap& b, int r, std::vector<std::uint8_t>& copy, std::vector<int>& sums) {
    const int w = b.rect.Width(), h = b.rect.Height(), n = 2 * r + 1;
    copy = b.pixels;
    sums.assign(static_cast<std::size_t>(w), 0);
    auto row = [&](int y) { return copy.data() + static_cast<std::size_t>(y) * w; };
    for (int y = 0; y < std::min(r, h); ++y)
        for (int x = 0; x < w; ++x) sums[x] += row(y)[x];
    for (int y = 0; y < h; ++y) {
        if (y + r < h)
            for (int x = 0; x < w; ++x) sums[x] += row(y + r)[x];
        std::uint8_t* to = b.pixels.data() + static_cast<std::size_t>(y) * w;
        for (int x = 0; x < w; ++x) to[x] = static_cast<std::uint8_t>((sums[x] + n / 2) / n);
        if (y - r >= 0)
            for (int x = 0; x < w; ++x) sums[x] -= row(y - r)[x];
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
    if (!(sigma > 0.05) || bitmap.Empty()) return;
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
    std::vector<std::uint8_t> line, copy;
    std::vector<int> sums;
    for (const int r : radii) {
        if (r <= 0) continue;
        BoxRows(bitmap, r, line);
        BoxColumns(bitmap, r, copy, sums);
    }
}

}  // namespace render
