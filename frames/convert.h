// Converting decoded frames for a renderer that takes RGB32 only.
//
// YUV is taken as limited range with the matrix of yuv_matrix.h for the
// picture's height (the same as blending uses). Each chroma sample is used for
// all the pixels of its block (2x2 or 2x1). Both sides may have any stride;
// RGB32 on either side may be bottom-up. The picture converted is the area
// common to both layouts.
#pragma once

#include <cstdint>

#include "frames/pixel_format.h"

namespace frames {

// src in RGB32, YUY2, NV12, YV12 or I420; dst in RGB32 (usually bottomUp).
void ConvertToRgb32(const std::uint8_t* src, const FrameLayout& srcLayout, std::uint8_t* dst,
                    const FrameLayout& dstLayout);

// The same picture with its U and V planes swapped; src I420, dst YV12.
void I420ToYv12(const std::uint8_t* src, const FrameLayout& srcLayout, std::uint8_t* dst,
                const FrameLayout& dstLayout);

}  // namespace frames
