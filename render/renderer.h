// The renderer's entry point: the cues due at a moment, drawn for a frame of a
// given size as coverage images (one colour each) that the blend kernels paint
// straight into the frame, or composed into one premultiplied BGRA overlay.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "frames/coverage_image.h"
#include "frames/overlay.h"
#include "frames/yuv_matrix.h"
#include "render/font_provider.h"
#include "subtitles/document.h"
#include "subtitles/evaluation.h"

namespace render {

// One per filter (or tool), used from one thread. Keeps its caches (glyph
// outlines, rasterised glyphs and borders) and buffers between frames.
class Renderer {
  public:
    explicit Renderer(FontProvider& fonts);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Draws the given cues of `document` as they look at `timeMs` on a frame
    // of frameWidth x frameHeight pixels as `images` (replacing what it held),
    // in the order they are to be painted: lower layers first, and in each cue
    // its shadows, borders, then text. The images lie inside the frame and
    // point into bitmaps the renderer keeps until its next Render. False, with
    // no images, when nothing is visible.
    bool Render(const subtitles::Document& document, std::span<const std::size_t> cues,
                std::int64_t timeMs, int frameWidth, int frameHeight,
                std::vector<frames::CoverageImage>& images);

    // The same for cues already evaluated at one moment (each one's `cue`
    // indexes the document), in any order: layers and stacking are applied here.
    bool Render(const subtitles::Document& document, std::span<const subtitles::EvaluatedCue> cues,
                int frameWidth, int frameHeight, std::vector<frames::CoverageImage>& images);

    // Either of the above with the images composed into `overlay` (placed in
    // frame coordinates, inside the frame, just holding the images, reusing
    // its buffer). False, with an empty overlay, when nothing is visible.
    bool Render(const subtitles::Document& document, std::span<const std::size_t> cues,
                std::int64_t timeMs, int frameWidth, int frameHeight, frames::Overlay& overlay);
    bool Render(const subtitles::Document& document, std::span<const subtitles::EvaluatedCue> cues,
                int frameWidth, int frameHeight, frames::Overlay& overlay);

    // The matrix of the frames drawn on, for the script's YCbCr Matrix; unset
    // (the default), it follows from each frame's height.
    void SetFrameMatrix(std::optional<frames::YuvMatrix> matrix);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace render
