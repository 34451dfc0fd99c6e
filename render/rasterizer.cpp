/*
 * Turns paths into 8-bit coverage by summing signed areas. Add transforms a path and flattens its
 * curves into Line calls, which store edges and grow the bounds; several paths may be added before
 * one Fill. Fill spreads each edge's height over the cells it crosses in each row, and a running
 * sum from left to right then gives the winding-weighted coverage of each pixel. Reset drops the
 * edges and bounds but not the cell buffer, which Fill relies on finding all zero and leaves that
 * way.
 */
#include "render/rasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace render {
namespace {

// Flattening tolerance, in pixels, and the most lines one curve becomes.
constexpr double kTolerance = 0.1;
constexpr int kMaxSteps = 64;

double Length(Vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

// Cutting a curve into n equal parameter steps divides its distance from the chords by about n
// squared, hence the square root. A deviation of 2 pixels gives sqrt(20) = 4.47, so 5 steps; a
// straight curve gives 1.
int StepsFor(double deviation) {
    const int n = static_cast<int>(std::ceil(std::sqrt(deviation / kTolerance)));
    return std::clamp(n, 1, kMaxSteps);
}

}  // namespace

void Rasterizer::Reset() {
    edges_.clear();
    // Inside out, so the first point sets both ends and Bounds can tell that nothing was added.
    minX_ = minY_ = 1e300;
    maxX_ = maxY_ = -1e300;
}

void Rasterizer::Line(Vec2 a, Vec2 b) {
    // One NaN would spread through the running sums of a row, so such a line is dropped before it
    // reaches the bounds or the edges.
    if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y))
        return;
    // Far-away points are held a long way out, where the float cells still add up.
    auto hold = [](double v) { return std::clamp(v, -1e6, 1e6); };
    a = {hold(a.x), hold(a.y)};
    b = {hold(b.x), hold(b.y)};
    // Done before the horizontal test, so flat lines still widen the bounds though they store no
    // edge.
    minX_ = std::min({minX_, a.x, b.x});
    maxX_ = std::max({maxX_, a.x, b.x});
    minY_ = std::min({minY_, a.y, b.y});
    maxY_ = std::max({maxY_, a.y, b.y});
    if (a.y == b.y) return;  // no winding, no area
    edges_.push_back({float(a.x), float(a.y), float(b.x), float(b.y)});
}

// Points are transformed before flattening, so the tolerance holds in output pixels whatever the
// scale of the path.
void Rasterizer::Add(const Path& path, const Matrix3& to) {
    std::size_t p = 0;
    Vec2 start, pen;
    bool open = false;
    for (const PathVerb verb : path.verbs) {
        // Verbs that ask for more points than are left end the path here; the contour still open
        // is closed after the loop.
        if (p + PointsOf(verb) > path.points.size()) break;
        const Vec2* q = path.points.data() + p;
        p += PointsOf(verb);
        switch (verb) {
            case PathVerb::Move:
                // The sums only return to 0 right of a shape if its contours are closed, so an
                // open one gets its missing side before the next begins.
                if (open) Line(pen, start);
                start = pen = to.Apply(q[0]);
                open = true;
                break;
            case PathVerb::Line: {
                const Vec2 e = to.Apply(q[0]);
                Line(pen, e);
                pen = e;
                break;
            }
            case PathVerb::Quad: {
                const Vec2 c = to.Apply(q[0]), e = to.Apply(q[1]);
                // A quadratic strays from its chord by at most a quarter of this second
                // difference. From (0,0) by (10,8) to (20,0) it is 16 / 4 = 4 pixels, which makes
                // 7 steps.
                const int n = StepsFor(Length({pen.x - 2 * c.x + e.x, pen.y - 2 * c.y + e.y}) / 4);
                const Vec2 s = pen;
                // Each point is computed from the saved start s, since pen moves along. At i = n,
                // t is exactly 1, so the last line ends on e without drift.
                for (int i = 1; i <= n; ++i) {
                    const double t = double(i) / n, u = 1 - t;
                    const Vec2 v{u * u * s.x + 2 * u * t * c.x + t * t * e.x,
                                 u * u * s.y + 2 * u * t * c.y + t * t * e.y};
                    Line(pen, v);
                    pen = v;
                }
                break;
            }
            case PathVerb::Cubic: {
                const Vec2 c1 = to.Apply(q[0]), c2 = to.Apply(q[1]), e = to.Apply(q[2]);
                const Vec2 s = pen;
                // The larger of the two second differences, times 6 / 8, bounds how far a cubic
                // can stray from its chord.
                const double dev =
                    std::max(Length({s.x - 2 * c1.x + c2.x, s.y - 2 * c1.y + c2.y}),
                             Length({c1.x - 2 * c2.x + e.x, c1.y - 2 * c2.y + e.y})) *
                    0.75;
                const int n = StepsFor(dev);
                for (int i = 1; i <= n; ++i) {
                    const double t = double(i) / n, u = 1 - t;
                    const double a = u * u * u, b = 3 * u * u * t, cc = 3 * u * t * t,
                                 d = t * t * t;
                    const Vec2 v{a * s.x + b * c1.x + cc * c2.x + d * e.x,
                                 a * s.y + b * c1.y + cc * c2.y + d * e.y};
                    Line(pen, v);
                    pen = v;
                }
                break;
            }
            case PathVerb::Close:
                if (open) Line(pen, start);
                pen = start;
                open = false;
                break;
        }
    }
    if (open) Line(pen, start);
}

// Right and bottom are exclusive: x from 1.2 to 4.0 gives 1 to 5. The result covers only what was
// added so far.
Rect Rasterizer::Bounds() const {
    if (maxX_ < minX_ || maxY_ < minY_) return {};
    return {static_cast<int>(std::floor(minX_)), static_cast<int>(std::floor(minY_)),
            static_cast<int>(std::floor(maxX_)) + 1, static_cast<int>(std::floor(maxY_)) + 1};
}

void Rasterizer::Fill(const Rect& area, Bitmap& out) {
    if (area.Empty() || edges_.empty()) {
        out.Reset(area);
        return;
    }
    const int w = area.Width(), h = area.Height();
    // Two spare cells per row: an edge held at x = w writes to cell w and to the one after it.
    const std::size_t stride = static_cast<std::size_t>(w) + 2;
    // The cells are all 0 between calls: each row is cleared as it is summed,
    // so only the rows and cells the edges touch are ever written.
    if (cells_.size() < stride * h) cells_.resize(stride * h, 0.0f);
    touched_.assign(static_cast<std::size_t>(h), Span{});
    const float ox = float(area.left), oy = float(area.top);
    for (const Edge& edge : edges_) {
        float x0 = edge.x0 - ox, y0 = edge.y0 - oy, x1 = edge.x1 - ox, y1 = edge.y1 - oy;
        // Edges are walked downwards, and the sign remembers the original direction so that
        // opposite windings cancel.
        float dir = 1;
        if (y0 > y1) {
            std::swap(x0, x1);
            std::swap(y0, y1);
            dir = -1;
        }
        // Only edges wholly above or below are skipped; those off to the sides are clamped further
        // down.
        if (y1 <= 0 || y0 >= h) continue;
        const float dxdy = (x1 - x0) / (y1 - y0);
        float x = x0;
        // Cuts off the part above the area and moves x along the slope to where the edge enters
        // row 0.
        if (y0 < 0) {
            x -= y0 * dxdy;
            y0 = 0;
        }
        const int yEnd = std::min(h, static_cast<int>(std::ceil(y1)));
        for (int y = static_cast<int>(y0); y < yEnd; ++y) {
            float* row = cells_.data() + static_cast<std::size_t>(y) * stride;
            // The height of the edge inside this row, 1 for a full crossing; it is the total that
            // the cells of this row receive.
            const float dy = std::min(float(y + 1), y1) - std::max(float(y), y0);
            const float xnext = x + dxdy * dy;
            const float d = dy * dir;
            // Left of the area the winding still counts: the edge runs down its left side.
            const float xa = std::clamp(std::min(x, xnext), 0.0f, float(w));
            const float xb = std::clamp(std::max(x, xnext), 0.0f, float(w));
            x = xnext;
            const float xaFloor = std::floor(xa);
            const int i0 = static_cast<int>(xaFloor);
            const int i1 = static_cast<int>(std::ceil(xb));
            Span& t = touched_[static_cast<std::size_t>(y)];
            t.first = std::min(t.first, i0);
            t.last = std::max(t.last, std::max(i1, i0 + 1));
            if (i1 <= i0 + 1) {
                // Within one cell: its part right of the crossing is covered.
                const float mid = 0.5f * (xa + xb) - xaFloor;
                // The two shares add up to d, so pixels further right see the full winding. A
                // full-height edge at x = 2.25 puts 0.75 in cell 2 and 0.25 in cell 3, and the sum
                // reads 0.75, then 1.
                row[i0] += d - d * mid;
                row[i0 + 1] += d * mid;
                continue;
            }
            // A slanted edge over several cells: the end cells get triangle areas, a0 and am, and
            // the inner ones what keeps the total at d. From x = 0.5 to 2.5 at full height the
            // shares are 0.0625, 0.4375, 0.4375 and 0.0625, so the pixels read 0.0625, 0.5, 0.9375
            // and then 1.
            const float s = 1.0f / (xb - xa);
            const float f0 = xa - xaFloor;
            const float a0 = 0.5f * s * (1 - f0) * (1 - f0);
            const float f1 = xb - float(i1) + 1;
            const float am = 0.5f * s * f1 * f1;
            row[i0] += d * a0;
            if (i1 == i0 + 2) {
                row[i0 + 1] += d * (1 - a0 - am);
            } else {
                const float a1 = s * (1.5f - f0);
                row[i0 + 1] += d * (a1 - a0);
                for (int i = i0 + 2; i < i1 - 1; ++i) row[i] += d * s;
                const float a2 = a1 + float(i1 - i0 - 3) * s;
                row[i1 - 1] += d * (1 - a2 - am);
            }
            row[i1] += d * am;
        }
    }
    // Every pixel is written: nothing before a row's first touched cell, the
    // running sum over its touched cells, then what that sum ends at.
    out.rect = area;
    out.pixels.resize(static_cast<std::size_t>(w) * h);
    // The sign only tells the direction of winding, so -0.5 gives 128 just as 0.5 does, and a
    // winding of 2 is capped at 255.
    auto coverage = [](float sum) {
        return static_cast<std::uint8_t>(std::min(1.0f, std::fabs(sum)) * 255.0f + 0.5f);
    };
    for (int y = 0; y < h; ++y) {
        float* row = cells_.data() + static_cast<std::size_t>(y) * stride;
        std::uint8_t* to = out.pixels.data() + static_cast<std::size_t>(y) * w;
        const Span t = touched_[static_cast<std::size_t>(y)];
        if (t.first > t.last) {
            std::memset(to, 0, static_cast<std::size_t>(w));
            continue;
        }
        std::memset(to, 0, static_cast<std::size_t>(t.first));
        float sum = 0;
        // The touched span can reach into the spare cells, which have no pixel.
        const int end = std::min(w, t.last + 1);
        for (int x = t.first; x < end; ++x) {
            sum += row[x];
            to[x] = coverage(sum);
        }
        std::memset(to + end, coverage(sum), static_cast<std::size_t>(w - end));
        // Clears the spare cells too. Anything left would be added to the next Fill, where another
        // width may put it in a different row.
        std::fill(row + t.first, row + t.last + 1, 0.0f);
    }
}

// Bounds is read after Add, so the bitmap is just large enough for the transformed path. The
// rasterizer is local, so its buffers are not reused between calls.
Bitmap FillPath(const Path& path, const Matrix3& to) {
    Rasterizer r;
    r.Add(path, to);
    Bitmap out;
    r.Fill(r.Bounds(), out);
    return out;
}

}  // namespace render
