// Copying a frame from the input's layout into the output's: the same format at
// another stride, I420 into YV12, or anything into RGB32.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "frames/pixel_format.h"

namespace subtitle_filter {

// True when a frame of `from` can be copied into `to` by CopyFrame.
bool CanCopy(const frames::FrameLayout& from, const frames::FrameLayout& to);

// Copies the picture area common to both layouts; padding of dst is left as is.
void CopyFrame(const std::uint8_t* src, const frames::FrameLayout& from, std::uint8_t* dst,
               const frames::FrameLayout& to);

// Where the planes of a frame lie when their strides are not those FrameLayout
// implies (GStreamer pads every plane's rows to 4 bytes, so at 642 pixels the
// chroma stride is 324, not half of 644). In memory order, as GeometryOf.
struct PaddedPlanes {
    int count = 0;
    std::array<std::ptrdiff_t, 3> offsets{};
    std::array<std::ptrdiff_t, 3> strides{};
};

// Copies such a frame, row by row, into the same format at layout `to`.
void RepackFrame(const std::uint8_t* src, const PaddedPlanes& planes, std::uint8_t* dst,
                 const frames::FrameLayout& to);

}  // namespace subtitle_filter
