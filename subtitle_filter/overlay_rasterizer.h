// Draws the cues of a subtitle document as coverage images or into one
// premultiplied BGRA overlay: the portable renderer with the platform's fonts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "frames/coverage_image.h"
#include "frames/overlay.h"
#include "subtitles/document.h"

namespace subtitle_filter {

// One per filter, used on the streaming thread only (not thread-safe). Keeps the
// renderer's caches and its fonts (a memory DC and GDI fonts) between calls.
class OverlayRasterizer {
  public:
    OverlayRasterizer();
    ~OverlayRasterizer();
    OverlayRasterizer(const OverlayRasterizer&) = delete;
    OverlayRasterizer& operator=(const OverlayRasterizer&) = delete;

    // Draws the given cues of `document` as they look at `timeMs` for a frame of
    // frameWidth x frameHeight pixels into `overlay` (premultiplied BGRA, placed in
    // frame coordinates, reusing its buffer). Returns false when nothing is visible.
    bool Render(const subtitles::Document& document, std::span<const std::size_t> cues,
                std::int64_t timeMs, int frameWidth, int frameHeight, frames::Overlay& overlay);
    // The same as coverage images to be blended straight into the frame, in
    // painting order; they point into bitmaps kept until the next Render.
    bool Render(const subtitles::Document& document, std::span<const std::size_t> cues,
                std::int64_t timeMs, int frameWidth, int frameHeight,
                std::vector<frames::CoverageImage>& images);

  private:
    void RegisterFonts(const subtitles::Document& document);
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace subtitle_filter
