// Coverage images painted in their colours over a premultiplied BGRA overlay
// ("over"), and the colour arithmetic around them.
#pragma once

#include <cstdint>
#include <span>

#include "frames/coverage_image.h"
#include "frames/overlay.h"
#include "render/bitmap.h"
#include "subtitles/document.h"

namespace render {

// The images painted, in order, over a transparent overlay that just holds
// them. False, with an empty overlay, when there are none.
bool ComposeImages(std::span<const frames::CoverageImage> images, frames::Overlay& overlay);

// A border's rim: the part of `border` that text of coverage `fill` and
// opacity `fillAlpha` (0..255) drawn over it leaves to show, so that the two
// together cover what the border covers and translucent text shows the
// picture, not the border, through it. Same rectangle expected for both;
// `fill` may be smaller.
void CutOutFill(Bitmap& border, const Bitmap& fill, std::uint8_t fillAlpha);

// A colour with its opacity scaled by `by` (0..255).
subtitles::Colour Faded(subtitles::Colour colour, std::uint8_t by);

}  // namespace render
