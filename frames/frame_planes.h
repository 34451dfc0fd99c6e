// The planes of a frame in one of the PixelFormat layouts: where each starts,
// its stride and its size, so callers allocate and walk frames alike.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "frames/pixel_format.h"

namespace frames {

struct PlaneGeometry {
    std::ptrdiff_t offset = 0;  // from the start of the frame
    std::ptrdiff_t stride = 0;
    int rowBytes = 0;  // bytes of picture in a row (the rest is padding)
    int rows = 0;
};

// Planes in memory order: RGB32 and YUY2 have one, NV12 two (Y, UV), YV12 three
// (Y, V, U) and I420 three (Y, U, V).
struct FrameGeometry {
    int planeCount = 0;
    std::array<PlaneGeometry, 3> planes{};
};

FrameGeometry GeometryOf(const FrameLayout& layout);

// Bytes the frame occupies, padding of every row included.
std::size_t FrameByteSize(const FrameLayout& layout);

// Start of row `y` (top-down picture order) of plane `plane`, honouring
// bottomUp for RGB32. YUV frames are always top-down.
std::uint8_t* PlaneRow(std::uint8_t* frame, const FrameLayout& layout, int plane, int y);
const std::uint8_t* PlaneRow(const std::uint8_t* frame, const FrameLayout& layout, int plane,
                             int y);

}  // namespace frames
