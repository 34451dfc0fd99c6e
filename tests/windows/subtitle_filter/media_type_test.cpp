// How the filter reads the frame layout out of a media type: the header kinds,
// the strides that only biSizeImage or the source rectangle tell, the types it
// refuses.
#include <gtest/gtest.h>

#include <dshow.h>
#include <dvdmedia.h>

#include <cstring>
#include <optional>
#include <vector>

#include "support/row_name.h"
#include "subtitle_filter/media_type.h"

namespace subtitle_filter {
namespace {

using frames::PixelFormat;

// The fields down to source are what Build writes into the format block; those from format on are
// what DescribeVideoType must give back. In a refused row the zeros and falses after std::nullopt
// are never compared.
struct TypeRow {
    const char* name;
    GUID subtype;
    bool videoInfo2;
    LONG width;
    LONG height;
    WORD bitCount;
    // Extra bytes here are what reveal padding: 320 YUY2 pixels need 640 bytes a row, so 672 * 240
    // means a stride of 672. With 0 there is nothing to derive from, and the NV12 row expects the
    // packed 320.
    DWORD sizeImage;
    // An empty rectangle leaves the picture as wide as biWidth. With {0, 0, 320, 240} over a
    // biWidth of 352, the picture is 320 wide and 352 is only the stride.
    RECT source;
    // What is expected: no value when the type is refused.
    std::optional<PixelFormat> format;
    int pictureWidth;
    // Bytes in a row of the first plane. Where padded is true this stays the packed value, 642,
    // although the luma rows arrive 644 long.
    std::ptrdiff_t stride;
    // A positive height means bottom-up for the RGB32 rows only; the YUV rows also have positive
    // heights and are expected top-down.
    bool bottomUp;
    // Needed when no single stride fits: at 642 pixels I420 luma pads to 644 and chroma from 321
    // to 324, while half of 644 would be 322.
    bool padded;  // every plane's rows padded on their own
};

const GUID kI420 = FourccSubtype(MAKEFOURCC('I', '4', '2', '0'));
const GUID kIyuv = FourccSubtype(MAKEFOURCC('I', 'Y', 'U', 'V'));
const GUID kYv12 = FourccSubtype(MAKEFOURCC('Y', 'V', '1', '2'));
const GUID kNv12 = FourccSubtype(MAKEFOURCC('N', 'V', '1', '2'));
const GUID kYuy2 = FourccSubtype(MAKEFOURCC('Y', 'U', 'Y', '2'));
const GUID kUyvy = FourccSubtype(MAKEFOURCC('U', 'Y', 'V', 'Y'));

// clang-format off
const TypeRow kTypes[] = {
    {"I420 packed", kI420, false, 320, 240, 12, 320 * 240 * 3 / 2, {}, PixelFormat::I420, 320, 320, false, false},
    {"IYUV is I420", kIyuv, false, 320, 240, 12, 320 * 240 * 3 / 2, {}, PixelFormat::I420, 320, 320, false, false},
    {"YV12 in VIDEOINFOHEADER2", kYv12, true, 320, 240, 12, 320 * 240 * 3 / 2, {}, PixelFormat::Yv12, 320, 320, false, false},
    {"NV12, biSizeImage 0", kNv12, false, 320, 240, 12, 0, {}, PixelFormat::Nv12, 320, 320, false, false},
    {"YUY2 rows padded to 672 bytes", kYuy2, false, 320, 240, 16, 672 * 240, {}, PixelFormat::Yuy2, 320, 672, false, false},
    {"I420 with a half-stride chroma padding", kI420, false, 320, 240, 12, 336 * 240 * 3 / 2, {}, PixelFormat::I420, 320, 336, false, false},
    {"I420 at 642, each plane padded to 4 bytes", kI420, false, 642, 360, 12, 644 * 360 + 2 * 324 * 180, {}, PixelFormat::I420, 642, 642, false, true},
    // NV12's chroma rows are as long as its luma rows: one stride for both.
    {"NV12 at 642, rows padded to 644", kNv12, false, 642, 360, 12, 644 * 360 + 644 * 180, {}, PixelFormat::Nv12, 642, 644, false, false},
    {"RGB32 bottom-up", MEDIASUBTYPE_RGB32, false, 320, 240, 32, 320 * 240 * 4, {}, PixelFormat::Rgb32, 320, 1280, true, false},
    {"RGB32 top-down", MEDIASUBTYPE_RGB32, false, 320, -240, 32, 320 * 240 * 4, {}, PixelFormat::Rgb32, 320, 1280, false, false},
    {"a renderer's wider stride: biWidth 352, source 320", kYv12, false, 352, 240, 12, 352 * 240 * 3 / 2, {0, 0, 320, 240}, PixelFormat::Yv12, 320, 352, false, false},
    {"RGB32 with 24 bits", MEDIASUBTYPE_RGB32, false, 320, 240, 24, 320 * 240 * 3, {}, std::nullopt, 0, 0, false, false},
    {"UYVY", kUyvy, false, 320, 240, 16, 320 * 240 * 2, {}, std::nullopt, 0, 0, false, false},
    {"RGB24", MEDIASUBTYPE_RGB24, false, 320, 240, 24, 320 * 240 * 3, {}, std::nullopt, 0, 0, false, false},
    {"zero width", kI420, false, 0, 240, 12, 0, {}, std::nullopt, 0, 0, false, false},
};
// clang-format on

// A type as a decoder offers it, with its format block.
struct BuiltType {
    // Its pbFormat points into block, so the two must stay together. Moving the struct keeps the
    // vector's buffer and the pointer good; a copy would still point at the source's block.
    AM_MEDIA_TYPE type{};
    std::vector<BYTE> block;
};

BuiltType Build(const TypeRow& row) {
    BuiltType built;
    // resize zero-fills, so every header field not set below, the frame time among them, reads as
    // 0.
    built.block.resize(row.videoInfo2 ? sizeof(VIDEOINFOHEADER2) : sizeof(VIDEOINFOHEADER));
    // The bitmap header sits at a different offset in the two structures; one pointer lets the
    // code below fill either.
    BITMAPINFOHEADER* header = nullptr;
    if (row.videoInfo2) {
        auto* info = reinterpret_cast<VIDEOINFOHEADER2*>(built.block.data());
        info->rcSource = row.source;
        header = &info->bmiHeader;
    } else {
        auto* info = reinterpret_cast<VIDEOINFOHEADER*>(built.block.data());
        info->rcSource = row.source;
        header = &info->bmiHeader;
    }
    header->biSize = sizeof(BITMAPINFOHEADER);
    header->biWidth = row.width;
    header->biHeight = row.height;
    header->biPlanes = 1;
    header->biBitCount = row.bitCount;
    // RGB types carry BI_RGB. The YUV ones repeat their FOURCC, which is the first 32 bits of the
    // subtype GUID.
    header->biCompression = row.subtype == MEDIASUBTYPE_RGB32 || row.subtype == MEDIASUBTYPE_RGB24
                                ? BI_RGB
                                : row.subtype.Data1;
    header->biSizeImage = row.sizeImage;
    built.type.majortype = MEDIATYPE_Video;
    built.type.subtype = row.subtype;
    built.type.formattype = row.videoInfo2 ? FORMAT_VideoInfo2 : FORMAT_VideoInfo;
    built.type.cbFormat = static_cast<ULONG>(built.block.size());
    built.type.pbFormat = built.block.data();
    return built;
}

class DescribeVideoTypeTest : public ::testing::TestWithParam<TypeRow> {};

TEST_P(DescribeVideoTypeTest, ReadsTheLayout) {
    const TypeRow& row = GetParam();
    const BuiltType built = Build(row);
    const auto format = DescribeVideoType(built.type);
    ASSERT_EQ(format.has_value(), row.format.has_value());
    // Refused rows end here, since there is no layout to look at.
    if (!format) return;
    EXPECT_EQ(format->layout.format, *row.format);
    EXPECT_EQ(format->layout.width, row.pictureWidth);
    // A negative biHeight only marks the row order; the layout's height is expected positive, so
    // -240 reads back as 240.
    EXPECT_EQ(format->layout.height, row.height < 0 ? -row.height : row.height);
    EXPECT_EQ(format->layout.stride, row.stride);
    EXPECT_EQ(format->layout.bottomUp, row.bottomUp);
    EXPECT_EQ(format->padded.has_value(), row.padded);
    // The frame the filter reads is never smaller than the type says it is.
    EXPECT_GE(format->frameSize, static_cast<std::int64_t>(row.sizeImage));
}

// GoogleTest finds this by argument type and prints the row's name for a failing parameter.
void PrintTo(const TypeRow& row, std::ostream* out) { *out << row.name; }

INSTANTIATE_TEST_SUITE_P(Types, DescribeVideoTypeTest, ::testing::ValuesIn(kTypes),
                         filter_tests::RowName());

// What the filter offers downstream reads back as the layout it was made for.
TEST(MakeVideoType, DescribesItselfPackedAndBottomUp) {
    // The strides are written out by hand as packed rows: YUY2 takes 320 * 2 = 640 bytes, RGB32
    // 642 * 4 = 2568, and YV12 at 642 is not rounded up to 644.
    struct Row {
        PixelFormat format;
        int width;
        std::ptrdiff_t stride;
    } rows[] = {{PixelFormat::Yv12, 642, 642},
                {PixelFormat::Nv12, 320, 320},
                {PixelFormat::Yuy2, 320, 640},
                {PixelFormat::Rgb32, 642, 2568}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.width);
        // The frame time is in 100 ns units, so 400000 is 40 ms, or 25 frames a second.
        const MediaType type = MakeVideoType(row.format, row.width, 360, 400000);
        const auto format = DescribeVideoType(type.get());
        ASSERT_TRUE(format.has_value());
        EXPECT_EQ(format->layout.format, row.format);
        EXPECT_EQ(format->layout.width, row.width);
        EXPECT_EQ(format->layout.stride, row.stride);
        EXPECT_EQ(format->layout.bottomUp, row.format == PixelFormat::Rgb32);
        EXPECT_EQ(format->avgTimePerFrame, 400000);
        EXPECT_EQ(type->lSampleSize, static_cast<ULONG>(format->frameSize));
    }
}

}  // namespace
}  // namespace subtitle_filter
