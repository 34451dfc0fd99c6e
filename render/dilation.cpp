#include "render/dilation.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "frames/row_max.h"

namespace render {
namespace {

// The weight of the tap at (dx, dy), 0..256. A pixel k steps outside the ink
// has its centre k - 1/2 from the edge, so it lies inside a border of width r
// while k - 1/2 < r: full weight up to reach + 1/2, then one pixel of soft rim.
// (Half a pixel less thins every border by half a pixel, which shows at small
// sizes: a 2 px border came out as 1.5.)
int Weight(double rx, double ry, int dx, int dy) {
    const double length = std::sqrt(double(dx) * dx + double(dy) * dy);
    if (length == 0) return 256;
    const double nx = rx > 0 ? dx / rx : (dx ? 1e9 : 0);
    const double ny = ry > 0 ? dy / ry : (dy ? 1e9 : 0);
    const double t = std::sqrt(nx * nx + ny * ny);  // 1 on the ellipse
    const double reach = length / t;                // the ellipse's radius along this ray
    const double w = std::clamp(reach + 1 - length, 0.0, 1.0);
    return static_cast<int>(std::lround(w * 256));
}

// The inked stretch [first, last) of a row; first == last == width when none.
void InkOf(const std::uint8_t* row, int width, int& first, int& last) {
    auto zero8 = [](const std::uint8_t* p) {
        std::uint64_t v;
        std::memcpy(&v, p, sizeof v);
        return v == 0;
    };
    first = 0;
    while (first + 8 <= width && zero8(row + first)) first += 8;
    while (first < width && !row[first]) ++first;
    last = width;
    if (first == width) return;
    while (last - 8 >= first && zero8(row + last - 8)) last -= 8;
    while (!row[last - 1]) --last;
}

}  // namespace

// Each ellipse row is a horizontal run of full taps plus a few partial ones at
// its ends. Maxima over runs of half-width k are built level by level (level k
// from k - 1 in three reads per pixel) and every tap of half-width k is applied
// while that level is at hand: two level buffers, whatever the radius. Every
// row is worked only over its ink grown by the x reach (nothing reaches
// further), and rows without ink not at all.
void Dilation::Apply(const Bitmap& in, double radiusX, double radiusY, Bitmap& out) {
    radiusX = std::max(0.0, radiusX);
    radiusY = std::max(0.0, radiusY);
    if (radiusX < 1.0 / 64) radiusX = 0;
    if (radiusY < 1.0 / 64) radiusY = 0;
    const int reachX = static_cast<int>(std::ceil(radiusX));
    const int reachY = static_cast<int>(std::ceil(radiusY));
    out.Reset(in.rect.Grown(reachX, reachY));
    if (in.Empty()) return;
    const int width = out.rect.Width(), height = out.rect.Height();
    const std::size_t area = static_cast<std::size_t>(width) * height;
    // The input in the padded buffer, each row written (and read later) over
    // its span only.
    if (padded_.size() < area) padded_.resize(area);
    spans_.assign(static_cast<std::size_t>(height), Span{});
    for (int y = in.rect.top; y < in.rect.bottom; ++y) {
        int first = 0, last = 0;
        InkOf(in.Row(y), in.rect.Width(), first, last);
        if (first == last) continue;
        const int py = y - out.rect.top;
        spans_[py] = {first, last + 2 * reachX};
        std::uint8_t* row = padded_.data() + static_cast<std::size_t>(py) * width;
        std::memset(row + first, 0, static_cast<std::size_t>(reachX));
        std::memcpy(row + first + reachX, in.Row(y) + first,
                    static_cast<std::size_t>(last - first));
        std::memset(row + last + reachX, 0, static_cast<std::size_t>(reachX));
    }
    if (reachX == 0 && reachY == 0) {
        for (int y = 0; y < height; ++y) {
            const Span s = spans_[y];
            const std::size_t row = static_cast<std::size_t>(y) * width;
            std::memcpy(out.pixels.data() + row + s.from, padded_.data() + row + s.from,
                        static_cast<std::size_t>(s.to - s.from));
        }
        return;
    }

    taps_.clear();
    for (int dy = -reachY; dy <= reachY; ++dy) {
        int full = -1;
        for (int dx = 0; dx <= reachX; ++dx) {
            const int weight = Weight(radiusX, radiusY, dx, dy);
            if (weight >= 256)
                full = dx;
            else if (weight > 0)
                taps_.push_back({dy, dx, weight});
        }
        if (full >= 0) taps_.push_back({dy, full, 256});
    }
    std::sort(taps_.begin(), taps_.end(),
              [](const Tap& a, const Tap& b) { return a.halfWidth < b.halfWidth; });

    if (reachX > 0 && levels_.size() < area * 2) levels_.resize(area * 2);
    std::uint8_t* result = out.pixels.data();
    const std::uint8_t* level = padded_.data();
    std::size_t next = 0;
    for (int k = 0; k <= reachX; ++k) {
        if (k > 0) {
            std::uint8_t* built = levels_.data() + area * ((k - 1) % 2);
            for (int y = 0; y < height; ++y) {
                const Span s = spans_[y];
                if (s.from == s.to) continue;
                const std::size_t row = static_cast<std::size_t>(y) * width + s.from;
                frames::MaxOfThree(level + row, built + row, s.to - s.from);
            }
            level = built;
        }
        for (; next < taps_.size() && taps_[next].halfWidth == k; ++next) {
            const Tap& tap = taps_[next];
            for (int y = std::max(0, -tap.dy); y < std::min(height, height - tap.dy); ++y) {
                const Span s = spans_[y + tap.dy];
                if (s.from == s.to) continue;
                frames::MaxScaled(level + static_cast<std::size_t>(y + tap.dy) * width + s.from,
                                  result + static_cast<std::size_t>(y) * width + s.from,
                                  s.to - s.from, tap.weight);
            }
        }
    }
}

}  // namespace render
