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
// BlendOverlay chooses them. Only pixels inside an image and the frame change;
// an image with nothing to paint (empty(), no coverage, stride < width) is
// passed over.
//
// A pixel of coverage c has the alpha A = round(c * a / 255). Over a byte d
// the result is min(255, add + round(d * (255 - alpha) / 255)) with:
// - RGB32, per channel: alpha A, add = round(A * channel / 255), the fourth
//   byte's channel being 255. This is BlendOverlay's result for the overlay
//   pixel (round(A * b / 255), round(A * g / 255), round(A * r / 255), A).
// - YUV: Y, U, V the samples BlendOverlay gives an opaque pixel of the colour.
//   Luma: alpha A, add = (A * Ys + 2^14) >> 15, Ys = round(Y * 2^15 / 255).
//   Chroma, per block (2x2, or 2x1 for YUY2) over its n pixels inside the frame
//   (pixels outside the image have A = 0), with S the sum of their A: alpha
//   round(S / n), add = (S * Us + 2^14) >> 15, Us = round(U * 2^15 / (255 n)),
//   likewise V. Each byte is within 1 of BlendOverlay's for that overlay,
//   and equal to it for luma where A is 0 or 255 and for chroma where the
//   block's pixels all have A = 0 or all A = 255.
void BlendImages(std::span<const CoverageImage> images, std::uint8_t* frame,
                 const FrameLayout& layout);

}  // namespace frames
