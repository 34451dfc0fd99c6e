// A rasterised block of subtitles, ready to be blended into a frame.
#pragma once

#include <cstdint>
#include <vector>

namespace frames {

// Premultiplied BGRA pixels (0xAARRGGBB as 32-bit values, so B, G, R, A in
// memory), top-down rows of `width` pixels, placed with their top-left corner at
// (left, top) in frame coordinates. The rectangle may lie partly outside the
// frame: blending clips it.
struct Overlay {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    bool empty() const { return width <= 0 || height <= 0; }
};

}  // namespace frames
