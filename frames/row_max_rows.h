// The AVX2 loops of the dilation's row kernels (row_max.h), 32 bytes at a time;
// each does what its width allows and returns where the narrower loops go on.
#pragma once

#include <cstdint>

namespace frames::row_max_rows {

// out[x] = max(in[x - 1], in[x], in[x + 1]) for x from `x` while x + 33 <= width.
int MaxOfThreeAvx2(const std::uint8_t* in, std::uint8_t* out, int x, int width);

// out[x] = max(out[x], in[x] * weight >> 8) for x from 0 while x + 32 <= width.
int MaxScaledAvx2(const std::uint8_t* in, std::uint8_t* out, int width, int weight);

}  // namespace frames::row_max_rows
