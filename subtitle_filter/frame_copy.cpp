#include "subtitle_filter/frame_copy.h"

#include <algorithm>
#include <cstring>

#include "subtitles/convert.h"
#include "subtitles/frame_planes.h"

namespace subtitle_filter {

using subtitles::PixelFormat;

bool CanCopy(const subtitles::FrameLayout& from, const subtitles::FrameLayout& to) {
    if (to.format == PixelFormat::Rgb32) return true;
    if (from.format == to.format) return true;
    return from.format == PixelFormat::I420 && to.format == PixelFormat::Yv12;
}

void CopyFrame(const std::uint8_t* src, const subtitles::FrameLayout& from, std::uint8_t* dst,
               const subtitles::FrameLayout& to) {
    if (to.format == PixelFormat::Rgb32) {
        subtitles::ConvertToRgb32(src, from, dst, to);
        return;
    }
    if (from.format == PixelFormat::I420 && to.format == PixelFormat::Yv12) {
        subtitles::I420ToYv12(src, from, dst, to);
        return;
    }
    if (from.stride == to.stride && from.height == to.height && from.width == to.width &&
        from.bottomUp == to.bottomUp) {
        std::memcpy(dst, src, subtitles::FrameByteSize(from));
        return;
    }
    const auto source = subtitles::GeometryOf(from);
    const auto target = subtitles::GeometryOf(to);
    for (int plane = 0; plane < source.planeCount; ++plane) {
        const int rows = std::min(source.planes[plane].rows, target.planes[plane].rows);
        const auto bytes = static_cast<std::size_t>(
            std::min(source.planes[plane].rowBytes, target.planes[plane].rowBytes));
        for (int y = 0; y < rows; ++y)
            std::memcpy(subtitles::PlaneRow(dst, to, plane, y),
                        subtitles::PlaneRow(src, from, plane, y), bytes);
    }
}

void RepackFrame(const std::uint8_t* src, const PaddedPlanes& planes, std::uint8_t* dst,
                 const subtitles::FrameLayout& to) {
    const auto target = subtitles::GeometryOf(to);
    for (int plane = 0; plane < std::min(planes.count, target.planeCount); ++plane) {
        const auto& geometry = target.planes[plane];
        const auto bytes = static_cast<std::size_t>(geometry.rowBytes);
        for (int y = 0; y < geometry.rows; ++y)
            std::memcpy(subtitles::PlaneRow(dst, to, plane, y),
                        src + planes.offsets[plane] + y * planes.strides[plane], bytes);
    }
}

}  // namespace subtitle_filter
