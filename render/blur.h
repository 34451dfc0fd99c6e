// The format's two blurs, over coverage; both grow the bitmap by their reach.
#pragma once

#include <cstdint>
#include <vector>

#include "render/bitmap.h"

namespace render {

// \be: `passes` rounds of the 3x3 kernel [1 2 1]^2 / 16; grows by `passes` pixels.
void EdgeBlur(Bitmap& bitmap, int passes);

// \blur: a Gaussian-like blur of the given standard deviation in pixels, from
// three box blurs (a 3-tap kernel below one pixel); grows by about 3 sigma.
// Deviations past 64 pixels blur as 64.
void GaussianBlur(Bitmap& bitmap, double sigma);

// The rows GaussianBlur works in, kept by the caller so a warm blur allocates
// nothing.
struct BlurScratch {
    std::vector<std::uint8_t> line;
    std::vector<std::uint8_t> copy;
    std::vector<std::uint16_t> sums;
};
void GaussianBlur(Bitmap& bitmap, double sigma, BlurScratch& scratch);

}  // namespace render
