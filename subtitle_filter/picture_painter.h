// Draws the track's pictures into frames, in place, as the filter and subrender
// both do: a kept picture's overlay is converted for the frame's layout once and
// blended from then on; a picture of images is blended straight in.
#pragma once

#include <cstdint>

#include "frames/blend.h"
#include "frames/pixel_format.h"
#include "subtitle_filter/subtitle_track.h"

namespace subtitle_filter {

class PicturePainter {
  public:
    // Out of memory, the frame goes without its subtitles.
    void Draw(const Picture& picture, std::uint8_t* frame, const frames::FrameLayout& layout);
    // Forgets the converted overlay.
    void Forget() { hasPrepared_ = false; }

  private:
    frames::PreparedOverlay prepared_;
    std::uint64_t preparedGeneration_ = 0;
    bool hasPrepared_ = false;
};

}  // namespace subtitle_filter
