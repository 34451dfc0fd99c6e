/*
 * Blends pictures into frames, keeping one converted overlay that is reused while both the
 * picture's generation and the frame's layout stay the same.
 */
#include "subtitle_filter/picture_painter.h"

#include <exception>

#include "frames/coverage_image.h"
#include "subtitle_filter/media_type.h"

namespace subtitle_filter {

void PicturePainter::Draw(const Picture& picture, std::uint8_t* frame,
                          const frames::FrameLayout& layout) {
    if (!picture.kept) {
        frames::BlendImages(picture.images, frame, layout);
        return;
    }
    try {
        if (!hasPrepared_ || preparedGeneration_ != picture.generation ||
            !SameLayout(prepared_.layout(), layout)) {
            // Cleared before the conversion, so that if it throws, a half-replaced overlay is not
            // taken for a valid one at the next frame.
            hasPrepared_ = false;
            prepared_ = frames::PreparedOverlay(picture.overlay, layout);
            preparedGeneration_ = picture.generation;
            hasPrepared_ = true;
        }
        prepared_.BlendInto(frame);
    } catch (const std::exception&) {
        hasPrepared_ = false;
    }
}

}  // namespace subtitle_filter
