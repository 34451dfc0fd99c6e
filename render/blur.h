// The format's two blurs, over coverage; both grow the bitmap by their reach.
#pragma once

#include "render/bitmap.h"

namespace render {

// \be: `passes` rounds of the 3x3 kernel [1 2 1]^2 / 16; grows by `passes` pixels.
void EdgeBlur(Bitmap& bitmap, int passes);

// \blur: a Gaussian-like blur of the given standard deviation in pixels, from
// three box blurs (a 3-tap kernel below one pixel); grows by about 3 sigma.
// Deviations past 64 pixels blur as 64.
void GaussianBlur(Bitmap& bitmap, double sigma);

}  // namespace render
