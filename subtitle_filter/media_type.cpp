/*
 * Translates between DirectShow media types and the frame layouts the filter works with.
 * DescribeVideoType reads a type: it maps the subtype to a pixel format, checks the header's
 * bounds, then works out width, stride and any row padding from the source rectangle and
 * biSizeImage. MakeVideoType goes the other way and builds a type for tightly packed frames. Both
 * rest on PackedStride and FrameBytes, so a size written by one is understood by the other. In the
 * planar formats a stride is that of the luma plane, in bytes.
 */
#include "subtitle_filter/media_type.h"

#include <dvdmedia.h>

namespace subtitle_filter {
namespace {

using frames::PixelFormat;

// The first character lands in the lowest byte, so 'Y','U','Y','2' gives 0x32595559. The casts
// through unsigned char keep a negative char from spreading its sign bits over the other bytes.
constexpr std::uint32_t MakeFourcc(char a, char b, char c, char d) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(a)) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 8) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(d)) << 24);
}

bool IsPlanar420(PixelFormat format) {
    return format == PixelFormat::I420 || format == PixelFormat::Yv12 ||
           format == PixelFormat::Nv12;
}

// For the planar formats this counts the luma plane only; FrameBytes adds the chroma.
int BytesPerPixel(PixelFormat format) {
    switch (format) {
        case PixelFormat::Rgb32:
            return 4;
        case PixelFormat::Yuy2:
            return 2;
        default:
            return 1;
    }
}

// Adding 3 and clearing the two lowest bits gives the next multiple of 4: 5 becomes 8, and 8 stays
// 8.
std::ptrdiff_t RoundUp4(std::ptrdiff_t bytes) { return (bytes + 3) & ~std::ptrdiff_t{3}; }

// The planes of a packed `layout` with each plane's rows padded to 4 bytes, as
// GStreamer lays out frames; nullopt when that does not give `size` either.
std::optional<PaddedPlanes> RowsPaddedToFourBytes(const frames::FrameLayout& layout,
                                                  std::int64_t size) {
    const std::int64_t rows = layout.height;
    const std::int64_t chromaRows = (rows + 1) / 2;
    const std::ptrdiff_t chromaWidth = (layout.width + 1) / 2;
    PaddedPlanes planes;
    switch (layout.format) {
        case PixelFormat::I420:
        case PixelFormat::Yv12:
            planes.count = 3;
            // Each plane is rounded by itself, so a chroma stride need not be half the luma
            // stride. For I420 at 10x4 the strides are 12, 8 and 8, the offsets 0, 48 and 64, and
            // the total is 80 bytes.
            planes.strides = {RoundUp4(layout.width), RoundUp4(chromaWidth), RoundUp4(chromaWidth)};
            planes.offsets = {0, planes.strides[0] * rows,
                              planes.strides[0] * rows + planes.strides[1] * chromaRows};
            // The guess counts only if it accounts for the size to the byte.
            if (planes.offsets[2] + planes.strides[2] * chromaRows != size) return std::nullopt;
            return planes;
        case PixelFormat::Nv12:
            planes.count = 2;
            // NV12 interleaves both chroma samples in one plane, so a row takes two bytes for each
            // chroma column.
            planes.strides = {RoundUp4(layout.width), RoundUp4(2 * chromaWidth), 0};
            planes.offsets = {0, planes.strides[0] * rows, 0};
            if (planes.offsets[1] + planes.strides[1] * chromaRows != size) return std::nullopt;
            return planes;
        default:
            return std::nullopt;
    }
}

}  // namespace

GUID FourccSubtype(std::uint32_t fourcc) {
    // Only the first field varies, so two such subtypes are equal exactly when their codes are.
    return GUID{fourcc, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}

std::uint32_t FourccOf(PixelFormat format) {
    switch (format) {
        case PixelFormat::Rgb32:
            return 0;  // BI_RGB
        case PixelFormat::Yuy2:
            return MakeFourcc('Y', 'U', 'Y', '2');
        case PixelFormat::Nv12:
            return MakeFourcc('N', 'V', '1', '2');
        case PixelFormat::Yv12:
            return MakeFourcc('Y', 'V', '1', '2');
        case PixelFormat::I420:
            // Types accepted as IYUV are also written back as I420, because FormatOfSubtype maps
            // both codes to this one format.
            return MakeFourcc('I', '4', '2', '0');
    }
    return 0;
}

std::optional<PixelFormat> FormatOfSubtype(const GUID& subtype) {
    if (subtype == MEDIASUBTYPE_RGB32) return PixelFormat::Rgb32;
    if (subtype == FourccSubtype(MakeFourcc('Y', 'U', 'Y', '2'))) return PixelFormat::Yuy2;
    if (subtype == FourccSubtype(MakeFourcc('N', 'V', '1', '2'))) return PixelFormat::Nv12;
    if (subtype == FourccSubtype(MakeFourcc('Y', 'V', '1', '2'))) return PixelFormat::Yv12;
    if (subtype == FourccSubtype(MakeFourcc('I', '4', '2', '0'))) return PixelFormat::I420;
    if (subtype == FourccSubtype(MakeFourcc('I', 'Y', 'U', 'V'))) return PixelFormat::I420;
    return std::nullopt;
}

bool SameLayout(const frames::FrameLayout& a, const frames::FrameLayout& b) {
    // Compares the layout alone; the frame size and padded planes of a VideoFormat take no part.
    return a.format == b.format && a.width == b.width && a.height == b.height &&
           a.stride == b.stride && a.bottomUp == b.bottomUp;
}

std::int64_t FrameBytes(PixelFormat format, int height, std::ptrdiff_t stride) {
    const std::int64_t rows = height;
    // An odd height still needs a chroma row for its last line: 5 rows have 3 chroma rows.
    const std::int64_t chromaRows = (rows + 1) / 2;
    switch (format) {
        case PixelFormat::I420:
        case PixelFormat::Yv12:
            // Each chroma plane has half the luma stride. At stride 640 and 480 rows that is
            // 307200 + 2 * 320 * 240 = 460800 bytes.
            return stride * rows + 2 * (stride / 2) * chromaRows;
        case PixelFormat::Nv12:
            return stride * rows + stride * chromaRows;
        default:
            return stride * rows;
    }
}

std::ptrdiff_t PackedStride(PixelFormat format, int width) {
    // These formats share chroma between two neighbouring pixels, so an odd width is rounded up: a
    // YUY2 row of 5 pixels takes 6 * 2 = 12 bytes.
    if (IsPlanar420(format) || format == PixelFormat::Yuy2) width += width & 1;
    return static_cast<std::ptrdiff_t>(width) * BytesPerPixel(format);
}

std::optional<VideoFormat> DescribeVideoType(const AM_MEDIA_TYPE& type) {
    // The checks run from the cheap to the specific, and the format block is cast only once its
    // type and its size in cbFormat are known to fit.
    if (type.majortype != MEDIATYPE_Video || !type.pbFormat) return std::nullopt;
    const auto format = FormatOfSubtype(type.subtype);
    if (!format) return std::nullopt;

    const BITMAPINFOHEADER* header = nullptr;
    RECT source{};
    REFERENCE_TIME frameTime = 0;
    if (type.formattype == FORMAT_VideoInfo && type.cbFormat >= sizeof(VIDEOINFOHEADER)) {
        const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
        header = &info->bmiHeader;
        source = info->rcSource;
        frameTime = info->AvgTimePerFrame;
    } else if (type.formattype == FORMAT_VideoInfo2 && type.cbFormat >= sizeof(VIDEOINFOHEADER2)) {
        const auto* info = reinterpret_cast<const VIDEOINFOHEADER2*>(type.pbFormat);
        header = &info->bmiHeader;
        source = info->rcSource;
        frameTime = info->AvgTimePerFrame;
    } else {
        return std::nullopt;
    }
    // The bounds also keep the negation of biHeight below from overflowing and the frame sizes
    // small.
    if (header->biWidth <= 0 || header->biHeight == 0 || header->biWidth > 16384 ||
        header->biHeight > 16384 || header->biHeight < -16384)
        return std::nullopt;
    if (*format == PixelFormat::Rgb32 && header->biBitCount != 32) return std::nullopt;

    VideoFormat video;
    video.avgTimePerFrame = frameTime;
    auto& layout = video.layout;
    layout.format = *format;
    layout.height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
    // Only RGB is ever stored bottom-up; a YUV type's height sign means nothing.
    layout.bottomUp = *format == PixelFormat::Rgb32 && header->biHeight > 0;

    // An empty rectangle, or one as wide as the bitmap, says nothing about stride and leads to the
    // other branch.
    const int sourceWidth = source.right - source.left;
    if (sourceWidth > 0 && sourceWidth < header->biWidth && source.left >= 0) {
        // A renderer's stride change: biWidth is the stride in pixels.
        layout.width = sourceWidth;
        // For example, a YUY2 type with biWidth 1984 and a source 1920 wide gives rows of 1920
        // pixels that are 3968 bytes apart.
        layout.stride = static_cast<std::ptrdiff_t>(header->biWidth) * BytesPerPixel(*format);
    } else {
        layout.width = header->biWidth;
        layout.stride = PackedStride(*format, layout.width);
        if (*format == PixelFormat::Rgb32)
            layout.stride = static_cast<std::ptrdiff_t>(layout.width) * 4;
        // Padded rows show only in biSizeImage: find the stride that gives it.
        const std::int64_t size = header->biSizeImage;
        // A biSizeImage of zero, or one no larger than the packed frame, leaves the packed stride
        // in place.
        if (size > FrameBytes(*format, layout.height, layout.stride)) {
            // Planar strides grow by 2 so that they stay even and halve exactly for chroma; the
            // others grow by whole pixels.
            const int step = IsPlanar420(*format) ? 2 : BytesPerPixel(*format);
            bool found = false;
            for (std::ptrdiff_t stride = layout.stride + step; stride <= layout.stride + 256;
                 stride += step) {
                // For example, YUY2 at 100x10 packs into 200 bytes a row; a declared size of 2080
                // is met at stride 208.
                if (FrameBytes(*format, layout.height, stride) == size) {
                    layout.stride = stride;
                    found = true;
                    break;
                }
            }
            if (!found) {
                // Reached when no single stride fits, as with I420 at 10x4 and 80 bytes: stride 12
                // gives 72 and 14 gives 84. layout.stride keeps its packed value, and the real
                // strides and offsets are in padded.
                if (auto planes = RowsPaddedToFourBytes(layout, size)) {
                    video.frameSize = size;
                    video.padded = planes;
                    return video;
                }
            }
        }
    }
    // If nothing explained a larger biSizeImage, the frame is taken as packed and the declared
    // size is dropped.
    video.frameSize = FrameBytes(*format, layout.height, layout.stride);
    return video;
}

MediaType MakeVideoType(PixelFormat format, int width, int height, REFERENCE_TIME avgTimePerFrame) {
    MediaType type;
    auto* info = static_cast<VIDEOINFOHEADER*>(CoTaskMemAlloc(sizeof(VIDEOINFOHEADER)));
    // When memory runs out the caller gets a default MediaType, with no format block attached.
    if (!info) return type;
    *info = VIDEOINFOHEADER{};
    // The source rectangle stays zeroed, so DescribeVideoType takes biWidth as the picture's
    // width, and the size set below matches its packed stride.
    const std::ptrdiff_t stride = PackedStride(format, width);
    const auto size = static_cast<DWORD>(FrameBytes(format, height, stride));
    info->AvgTimePerFrame = avgTimePerFrame;
    auto& header = info->bmiHeader;
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = width;
    header.biHeight = height;  // positive: RGB bottom-up, which every renderer takes
    header.biPlanes = 1;
    // The 12 is an average for 4:2:0: 8 bits of luma a pixel, plus two 8-bit chroma samples shared
    // by four pixels.
    header.biBitCount = static_cast<WORD>(format == PixelFormat::Rgb32  ? 32
                                          : format == PixelFormat::Yuy2 ? 16
                                                                        : 12);
    header.biCompression = FourccOf(format);
    header.biSizeImage = size;

    type->majortype = MEDIATYPE_Video;
    // RGB32 needs its own GUID because its FourccOf is 0, which names no subtype.
    type->subtype =
        format == PixelFormat::Rgb32 ? MEDIASUBTYPE_RGB32 : FourccSubtype(FourccOf(format));
    type->bFixedSizeSamples = TRUE;
    type->bTemporalCompression = FALSE;
    type->lSampleSize = size;
    type->formattype = FORMAT_VideoInfo;
    // Has to match the block in pbFormat, since readers such as DescribeVideoType check this size
    // before they cast.
    type->cbFormat = sizeof(VIDEOINFOHEADER);
    type->pbFormat = reinterpret_cast<BYTE*>(info);
    return type;
}

}  // namespace subtitle_filter
