// A composed cue's parts as coverage images, one colour each, in the order
// they are painted: every shadow, then every border (and box), then every fill.
// The images point into the parts' bitmaps or into bitmaps kept here, so a
// warm cue makes them without allocating.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "frames/coverage_image.h"
#include "render/bitmap.h"
#include "render/compose.h"
#include "render/run_style.h"

namespace render {

// What a cue's clip leaves of each image: a rectangle (cropped, or for an
// inverse clip the image around it), or a coverage mask (a masked copy).
struct ImageClip {
    enum class Kind : std::uint8_t { None, Rectangle, Mask };
    Kind kind = Kind::None;
    bool inverse = false;
    Rect rect;                     // Rectangle
    const Bitmap* mask = nullptr;  // Mask
};

class CueImages {
  public:
    // Forgets the bitmaps made for the last frame (keeping their buffers):
    // the images made since then are no longer valid.
    void Reset() { used_ = 0; }

    // Appends the images of `parts` at opacity `fade` (0..255), cut to `frame`
    // and to the clip. Empty and fully transparent images are left out.
    void Append(std::span<const Part> parts, std::span<const RunStyle> styles, std::uint8_t fade,
                const ImageClip& clip, const Rect& frame,
                std::vector<frames::CoverageImage>& images);

  private:
    Bitmap& Take();
    void Emit(const Bitmap& coverage, int dx, int dy, subtitles::Colour colour,
              const ImageClip& clip, const Rect& within,
              std::vector<frames::CoverageImage>& images);
    void Fill(const Part& part, const RunStyle& style, std::uint8_t fade, const ImageClip& clip,
              const Rect& within, std::vector<frames::CoverageImage>& images);
    const Bitmap& Masked(const Bitmap& coverage, int dx, int dy, const Rect& area,
                         const ImageClip& clip);

    std::deque<Bitmap> bitmaps_;  // stable addresses while images point into them
    std::size_t used_ = 0;
};

}  // namespace render
