// Video media types as the filter reads and writes them: an owning AM_MEDIA_TYPE,
// and the frame layout a type describes.
#pragma once

#include <dshow.h>

#include <cstdint>
#include <optional>

#include "subtitle_filter/frame_copy.h"
#include "frames/pixel_format.h"

namespace subtitle_filter {

// Owns an AM_MEDIA_TYPE and its format block (allocated with CoTaskMemAlloc, as
// DirectShow expects of the types it hands over and takes back).
class MediaType {
  public:
    MediaType();
    explicit MediaType(const AM_MEDIA_TYPE& other);
    MediaType(const MediaType& other);
    MediaType& operator=(const MediaType& other);
    ~MediaType();

    const AM_MEDIA_TYPE& get() const { return type_; }
    AM_MEDIA_TYPE* operator->() { return &type_; }
    const AM_MEDIA_TYPE* operator->() const { return &type_; }

    // A copy for a caller that frees it with DeleteMediaType semantics.
    AM_MEDIA_TYPE* NewCopy() const;
    // Copies into a caller's structure (ConnectionMediaType); false when out of memory.
    bool CopyTo(AM_MEDIA_TYPE& out) const;
    void Clear();
    bool empty() const { return type_.majortype == GUID_NULL; }

  private:
    AM_MEDIA_TYPE type_{};
};

// Frees the format block of a type (not the type itself).
void FreeMediaTypeContents(AM_MEDIA_TYPE& type);
// Frees a type handed out by an enumerator or attached to a sample.
void DeleteMediaType(AM_MEDIA_TYPE* type);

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
