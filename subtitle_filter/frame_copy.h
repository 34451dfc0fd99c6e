// Copying a frame from the input's layout into the output's: the same format at
// another stride, I420 into YV12, or anything into RGB32.
#pragma once

#include <cstdint>

#include "subtitles/pixel_format.h"

namespace subtitle_filter {

// True when a frame of `from` can be copied into `to` by CopyFrame.
bool CanCopy(const subtitles::FrameLayout& from, const subtitles::FrameLayout& to);

// Copies the picture area common to both layouts; padding of dst is left as is.
void CopyFrame(const std::uint8_t* src, const subtitles::FrameLayout& from, std::uint8_t* dst,
               const subtitles::FrameLayout& to);

}  // namespace subtitle_filter
