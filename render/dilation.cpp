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

}  // namespace

// Each ellipse row is a horizontal run of full taps plus a few partial ones at
// its ends. Maxima over runs of half-width k are built level by level (level k
// from k - 1 in three reads per pixel) and every tap of half-width k is applied
// while that level is at hand: two level buffers, whatever the radius.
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
    padded_.assign(area, 0);
    for (int y = in.rect.top; y < in.rect.bottom; ++y)
        std::memcpy(padded_.data() + static_cast<std::size_t>(y - out.rect.top) * width + reachX,
                    in.Row(y), static_cast<std::size_t>(in.rect.Width()));
    if (reachX == 0 && reachY == 0) {
        out.pixels = padded_;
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

    levels_.resize(area * (reachX > 0 ? 2 : 0));
    std::uint8_t* result = out.pixels.data();
    const std::uint8_t* level = padded_.data();
    std::size_t next = 0;
    for (int k = 0; k <= reachX; ++k) {
        if (k > 0) {
            std::uint8_t* built = levels_.data() + area * ((k - 1) % 2);
            for (int y = 0; y < height; ++y) {
                const std::size_t row = static_cast<std::size_t>(y) * width;
                frames::MaxOfThree(level + row, built + row, width);
            }
            level = built;
        }
        for (; next < taps_.size() && taps_[next].halfWidth == k; ++next) {
            const Tap& tap = taps_[next];
            for (int y = std::max(0, -tap.dy); y < std::min(height, height - tap.dy); ++y)
                frames::MaxScaled(level + static_cast<std::size_t>(y + tap.dy) * width,
                                  result + static_cast<std::size_t>(y) * width, width, tap.weight);
        }
    }
}

}  // namespace render
