// Drawing a rasterised overlay into a video frame, in place.
//
// The overlay is premultiplied BGRA. Only the overlay's rectangle clipped to
// the frame is touched; every other byte of the frame (padding included) stays
// as it was.
//
// RGB32, per channel: dst = src + round(dst * (255 - a) / 255), saturated.
// The fourth byte is composited alike. Bottom-up frames are drawn upright.
//
// YUV (limited range, Y 16-235, U/V 16-240; BT.601 under 720 lines, BT.709
// from 720 lines, see yuv_matrix.h): each overlay pixel is converted once to a
// premultiplied sample, Ys = round(a/255 * 16 + 219/255 * luma(R, G, B)) and
// likewise Us, Vs around 128 * a/255, with R, G, B the premultiplied values.
// - Luma, per pixel: Y = Ys + round(Y * (255 - a) / 255).
// - Chroma, per block (2x2 for NV12/YV12/I420, 2x1 for YUY2): the block's
//   pixels that lie inside the frame are averaged, those outside the overlay
//   counting as transparent. With n such pixels,
//   U = round(sum(Us_exact) / n) + round(U * (255 - round(sum(a) / n)) / 255).
//   So an overlay edge on an odd column or row blends half (or a quarter) of
//   its colour into the shared chroma, and the last block of an odd-sized
//   frame, which has fewer pixels, averages only those.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "frames/overlay.h"
#include "frames/pixel_format.h"

namespace frames {

void BlendOverlay(const Overlay& overlay, std::uint8_t* frame, const FrameLayout& layout);

// An overlay converted once for one frame layout (clipped, in the frame's
// colour space and chroma grid, cut into the runs of bytes it changes), so that
// blending it into each frame only streams through those runs. Keep it while
// neither the overlay nor the layout changes; empty() when nothing would change.
class PreparedOverlay {
  public:
    PreparedOverlay() = default;
    PreparedOverlay(const Overlay& overlay, const FrameLayout& layout);

    void BlendInto(std::uint8_t* frame) const;

    const FrameLayout& layout() const { return layout_; }
    bool empty() const { return runs_.empty(); }

  private:
    // Bytes of one row of one plane that the overlay changes:
    // out = add + round(out * keep / 255). Transparent stretches between runs
    // are not stored, so blending skips them.
    struct Run {
        std::ptrdiff_t offset = 0;  // of the first byte, from the start of the frame
        std::size_t data = 0;       // index of its first chunk in data_
        int length = 0;
    };

    FrameLayout layout_;
    std::vector<Run> runs_;
    // Per run, chunks of 32 keep bytes followed by their 32 add bytes; for
    // RGB32 only the add bytes (premultiplied BGRA), keep being 255 - alpha.
    std::vector<std::uint8_t> data_;
};

}  // namespace frames
