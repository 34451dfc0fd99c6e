// Draws the cues of a subtitle document into a premultiplied BGRA overlay: the
// portable renderer with the platform's fonts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "subtitles/document.h"
#include "frames/overlay.h"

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

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace subtitle_filter
