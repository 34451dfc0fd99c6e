// Video media types as the filter reads and writes them: the frame layout a type
// describes, and the types the filter offers.
#pragma once

#include <dshow.h>

#include <cstdint>
#include <optional>

#include "subtitle_filter/frame_copy.h"
#include "frames/pixel_format.h"
#include "win/media_type.h"

namespace subtitle_filter {

using win::DeleteMediaType;
using win::FreeMediaTypeContents;
using win::MediaType;

GUID FourccSubtype(std::uint32_t fourcc);
std::uint32_t FourccOf(frames::PixelFormat format);
std::optional<frames::PixelFormat> FormatOfSubtype(const GUID& subtype);

// What the filter needs to know of a video type.
struct VideoFormat {
    frames::FrameLayout layout;
    std::int64_t frameSize = 0;  // bytes of one frame as it comes
    REFERENCE_TIME avgTimePerFrame = 0;
    // Set when the planes lie in a way `layout` cannot describe: frames are then
    // repacked into `layout` (packed rows) before anything else reads them.
    std::optional<PaddedPlanes> padded;
};

// The layout of a type the filter takes: I420 (or IYUV), YV12, NV12, YUY2 or
// RGB32 in VIDEOINFOHEADER or VIDEOINFOHEADER2. The stride comes from biSizeImage
// where it says the rows are padded (with chroma planes of half the stride, or
// every plane's rows padded to 4 bytes), or from biWidth with a source rectangle
// narrower than it (a renderer's stride change). nullopt for anything else.
std::optional<VideoFormat> DescribeVideoType(const AM_MEDIA_TYPE& type);

bool SameLayout(const frames::FrameLayout& a, const frames::FrameLayout& b);

// Bytes of a frame of `format`, width x height, with the given first-plane stride.
std::int64_t FrameBytes(frames::PixelFormat format, int height, std::ptrdiff_t stride);
// The tightest stride a renderer assumes for a frame of this format and width.
std::ptrdiff_t PackedStride(frames::PixelFormat format, int width);

// A VIDEOINFOHEADER type of `format`, width x height, packed rows, RGB bottom-up.
MediaType MakeVideoType(frames::PixelFormat format, int width, int height,
                        REFERENCE_TIME avgTimePerFrame);

}  // namespace subtitle_filter
