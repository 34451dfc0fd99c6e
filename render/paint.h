// Painting coverage in a colour over a premultiplied BGRA canvas ("over").
#pragma once

#include <cstdint>
#include <limits>
#include <span>

#include "frames/coverage_image.h"

#include "render/bitmap.h"
#include "subtitles/document.h"
#include "frames/overlay.h"

namespace render {

// What a clip leaves of each layer: the mask's coverage, or with `inverse`
// what it does not cover. No bitmap: everything.
struct Mask {
    const Bitmap* bitmap = nullptr;
    bool inverse = false;
};

// Only pixels whose span overlaps [fromX, toX) are painted, partly at the
// ends: karaoke's sweep.
struct Span {
    double fromX = -std::numeric_limits<double>::infinity();
    double toX = std::numeric_limits<double>::infinity();
};

// Paints `coverage`, moved by (dx, dy), in `colour` (straight RGB, a the
// opacity) over the canvas, where the canvas and the mask allow.
void Paint(frames::Overlay& canvas, const Bitmap& coverage, int dx, int dy,
           subtitles::Colour colour, const Mask& mask = {}, const Span& span = {});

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
