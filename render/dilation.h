// Borders: coverage grown by an ellipse (the x and y border widths), with an
// anti-aliased rim, as a morphological dilation.
#pragma once

#include <cstdint>
#include <vector>

#include "render/bitmap.h"

namespace render {

// Reuses its buffers between calls.
class Dilation {
  public:
    // out(p) = max over offsets d in the ellipse of weight(d) * in(p + d); out's
    // rectangle is in's grown by the radii rounded up. Radii below 1/64 pixel
    // copy the input.
    void Apply(const Bitmap& in, double radiusX, double radiusY, Bitmap& out);

  private:
    struct Tap {
        int dy = 0;
        int halfWidth = 0;
        int weight = 0;  // 0..256
    };
    struct Span {
        int from = 0;
        int to = 0;
    };
    std::vector<Span> spans_;  // per row: where any level of it can be inked
    std::vector<std::uint8_t> padded_;
    std::vector<std::uint8_t> levels_;
    std::vector<Tap> taps_;
};

}  // namespace render
