// Anti-aliased scan conversion of paths with the non-zero winding rule: every
// edge adds its signed area to the cells it crosses, and one prefix sum per row
// turns those into coverage.
#pragma once

#include <vector>

#include "render/bitmap.h"
#include "render/outline.h"
#include "render/transform.h"

namespace render {

class Rasterizer {
  public:
    // Forgets the edges added so far; keeps its buffers.
    void Reset();
    // Adds a path mapped to pixels by `to`, its curves flattened to within a
    // tenth of a pixel.
    void Add(const Path& path, const Matrix3& to);
    // The pixels the edges touch (empty when there are none).
    Rect Bounds() const;
    // Coverage of the edges within `area` (outside it nothing is drawn, but the
    // winding of edges left of it still counts).
    void Fill(const Rect& area, Bitmap& out);

  private:
    struct Edge {
        float x0, y0, x1, y1;
    };
    void Line(Vec2 a, Vec2 b);
    std::vector<Edge> edges_;
    struct Span {
        int first = 1 << 30;
        int last = -1;
    };
    std::vector<float> cells_;   // all 0 between calls
    std::vector<Span> touched_;  // per row: the cells the edges touched
    double minX_ = 1e300, minY_ = 1e300, maxX_ = -1e300, maxY_ = -1e300;
};

// The coverage of one path: a convenience over Rasterizer.
Bitmap FillPath(const Path& path, const Matrix3& to);

}  // namespace render
