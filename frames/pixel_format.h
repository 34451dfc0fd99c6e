// How a video frame lies in memory, for the pixel formats the subtitle filter
// handles.
#pragma once

#include <cstddef>

namespace frames {

enum class PixelFormat {
    Rgb32,  // B, G, R, X bytes per pixel
    Yuy2,   // packed 4:2:2: Y0 U Y1 V
    Nv12,   // Y plane, then one plane of interleaved U, V (4:2:0)
    Yv12,   // Y plane, then V plane, then U plane (4:2:0)
    I420,   // Y plane, then U plane, then V plane (4:2:0)
};

// The planar formats' chroma planes follow the Y plane directly, with half its
// stride and (height + 1) / 2 rows, as DirectShow lays them out; NV12's UV plane
// has the full stride.
struct FrameLayout {
    PixelFormat format = PixelFormat::Rgb32;
    int width = 0;
    int height = 0;             // always positive
    std::ptrdiff_t stride = 0;  // bytes per row of the first plane
    bool bottomUp = false;      // rows stored bottom-up (RGB with a positive biHeight)
};

}  // namespace frames
