// The format's two blurs, over coverage; both grow the bitmap by their reach.
#pragma once

#include <cstdint>
#include <vector>

#include "render/bitmap.h"

namespace render {

// The rows the blurs work in, kept by the caller so a warm blur allocates
// nothing.
struct BlurScratch {
    struct Extent {
        int from = 0;
        int to = 0;
        bool Empty() const { return to <= from; }
        int Width() const { return to - from; }
    };
    std::vector<Extent> ink, reached, keptInk;  // per row: where it is inked, written, copied
    std::vector<std::uint8_t> line, kept, zeros;
    std::vector<std::uint16_t> prefix, sums;
};

// \be: `passes` rounds of the 3x3 kernel [1 2 1]^2 / 16; grows by `passes` pixels.
void EdgeBlur(Bitmap& bitmap, int passes);
void EdgeBlur(Bitmap& bitmap, int passes, BlurScratch& scratch);

// \blur: a Gaussian-like blur of the given standard deviation in pixels, from
// three box blurs (a 3-tap kernel below one pixel); grows by about 3 sigma.
// Deviations past 64 pixels blur as 64.
void GaussianBlur(Bitmap& bitmap, double sigma);
void GaussianBlur(Bitmap& bitmap, double sigma, BlurScratch& scratch);

}  // namespace render
