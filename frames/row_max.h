// Row kernels of a coverage dilation: byte maxima over 8-bit coverage rows, 32
// bytes at a time with AVX2, 16 with SSE2, the portable loop at simd.h's
// portable level.
#pragma once

#include <cstdint>

namespace frames {

// out[x] = max(in[x - 1], in[x], in[x + 1]), the neighbours outside the row
// left out. width >= 1; in and out do not overlap.
void MaxOfThree(const std::uint8_t* in, std::uint8_t* out, int width);

// out[x] = max(out[x], in[x] * weight / 256, floored), weight 0..256.
void MaxScaled(const std::uint8_t* in, std::uint8_t* out, int width, int weight);

}  // namespace frames
