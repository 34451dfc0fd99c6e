// Coverage images: what a subtitle renderer hands over to be drawn into a
// frame, one colour per image, in the form its blend kernels take.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "frames/pixel_format.h"

namespace frames {

// 8-bit coverage (0 nothing .. 255 all) to be painted in one straight colour at
// opacity `a`, rows top-down `stride` bytes apart, with its top-left corner at
// (left, top) in frame coordinates. It may lie partly outside the frame:
// blending clips it. The bytes belong to whoever made the image and must
// outlive its use.
struct CoverageImage {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::ptrdiff_t stride = 0;
    const std::uint8_t* coverage = nullptr;
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0;

    bool empty() const { return width <= 0 || height <= 0 || a == 0; }
};

// Paints the images into the frame in place, in order, each "over" what the
// ones before it left, with the frame's colour space and chroma grid chosen as
// BlendOverlay chooses them. Only pixels inside an image and the frame change.
void BlendImages(std::span<const CoverageImage> images, std::uint8_t* frame,
                 const FrameLayout& layout);

}  // namespace frames
