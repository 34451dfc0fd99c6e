/*
 * Checks the conversion of YUV frames to RGB32, the RGB32 copy between row orders and the
 * reordering of I420 into YV12. The YUV tests write samples through YuvFrame, which computes its
 * own offsets, so a layout mistake in the converter cannot cancel out here. Results are compared
 * with hand-worked colours, with the floating-point model in Channel, or with an expected frame
 * built by the same setters. Where stray writes matter, the target starts filled with kCanary and
 * the bytes outside the picture must still hold it afterwards.
 */
#include "frames/convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/native/frames/pixel_formats.h"

namespace {

using frames::ConvertToRgb32;
using frames::FrameLayout;
using frames::I420ToYv12;
using frames::PixelFormat;
using frames::test_support::kYuvFormats;
using frames::test_support::NameOf;

// Fill for buffers before a conversion: a byte outside the picture that no longer holds it was
// written by mistake.
constexpr std::uint8_t kCanary = 0xA5;

// A YUV source frame that writes its samples where DirectShow puts them
// (worked out here, independently of frame_planes).
struct YuvFrame {
    FrameLayout layout;
    // The whole frame, row padding included. Bytes that no setter touches keep kCanary.
    std::vector<std::uint8_t> bytes;

    // Sizes the buffer from the stride, not the width. For 4:2:0 the chroma adds stride * ((height
    // + 1) / 2) bytes, whether it is one interleaved plane or two of half the stride: 37x9 with
    // stride 40 takes 360 + 40 * 5 = 560 bytes.
    YuvFrame(PixelFormat format, int width, int height, std::ptrdiff_t stride) {
        layout = {format, width, height, stride, false};
        std::size_t size = static_cast<std::size_t>(stride * height);
        // Rounded up, so that an odd last luma row still has a chroma row.
        if (format != PixelFormat::Yuy2)
            size += static_cast<std::size_t>(stride * ((height + 1) / 2));
        bytes.assign(size, kCanary);
    }

    // In YUY2 luma is every second byte (Y U Y V), so pixel 3 of a row sits at byte 6. The other
    // formats hold one luma byte per pixel in a plane at the start of the frame.
    void SetLuma(int x, int y, std::uint8_t value) {
        const std::ptrdiff_t o =
            layout.format == PixelFormat::Yuy2 ? y * layout.stride + 2 * x : y * layout.stride + x;
        bytes[static_cast<std::size_t>(o)] = value;
    }
    // Chroma of the block holding pixel row `y` (YUY2) or block row `y` (4:2:0).
    void SetChroma(int bx, int by, std::uint8_t u, std::uint8_t v) {
        const std::ptrdiff_t s = layout.stride;
        const std::ptrdiff_t luma = s * layout.height;
        // Size of one chroma plane in the planar formats, and so the distance from the first to
        // the second: stride 40 and height 9 give 20 * 5 = 100.
        const std::ptrdiff_t planar = s / 2 * ((layout.height + 1) / 2);
        std::ptrdiff_t uo = 0, vo = 0;
        switch (layout.format) {
            case PixelFormat::Yuy2:
                // One group of four bytes covers two pixels. An odd width still ends in a whole
                // group, so the stride has to leave room for 4 * ((width + 1) / 2) bytes.
                uo = by * s + 4 * bx + 1;
                vo = uo + 2;
                break;
            case PixelFormat::Nv12:
                // One chroma plane with U and V interleaved, at the same stride as the luma.
                uo = luma + by * s + 2 * bx;
                vo = uo + 1;
                break;
            case PixelFormat::I420:
                // The U plane comes first, then V. YV12 below differs only in having V first.
                uo = luma + by * (s / 2) + bx;
                vo = uo + planar;
                break;
            case PixelFormat::Yv12:
                vo = luma + by * (s / 2) + bx;
                uo = vo + planar;
                break;
            case PixelFormat::Rgb32:
                ADD_FAILURE() << "not YUV";
                // Leaves before the writes below: both offsets are still 0 and would overwrite the
                // first luma byte.
                return;
        }
        bytes[static_cast<std::size_t>(uo)] = u;
        bytes[static_cast<std::size_t>(vo)] = v;
    }
    // Pixel rows that share one row of chroma, for turning a height into a count of block rows.
    int ChromaBlockHeight() const { return layout.format == PixelFormat::Yuy2 ? 1 : 2; }
};

// Takes y from the top of the picture in either row order. Bottom-up frames store the last picture
// row first, so in a frame of height 3 the row y = 0 is stored row 2. Channels 0 to 3 are B, G, R
// and the fourth byte.
std::size_t RgbOffset(const FrameLayout& layout, int x, int y, int channel) {
    const int row = layout.bottomUp ? layout.height - 1 - y : y;
    return static_cast<std::size_t>(row * layout.stride + 4 * x + channel);
}

// Known samples and the RGB they stand for (B, G, R), worked out from the
// limited-range matrices: R = 255/219 (Y - 16) + 255/224 * 2 (1 - kr) (V - 128), ...
struct ColourRow {
    const char* name;
    int height;  // under 720: BT.601
    std::uint8_t y, u, v;
    int b, g, r;
};

// The two "V up" rows carry the same samples at heights 719 and 720 and so pin down where the
// matrix changes. Luma scales to 128.08 and V to 47.81; R is 128.08 + 1.402 * 47.81 = 195.12 at
// 719 lines, and 128.08 + 1.5748 * 47.81 = 203.38 at 720.
const ColourRow kColours[] = {
    {"white", 16, 235, 128, 128, 255, 255, 255},
    {"black", 16, 16, 128, 128, 0, 0, 0},
    {"mid grey", 16, 126, 128, 128, 128, 128, 128},  // 110 * 255 / 219 = 128.08
    {"below black clamps", 16, 0, 128, 128, 0, 0, 0},
    {"above white clamps", 16, 255, 128, 128, 255, 255, 255},
    {"red 601 (clamped below)", 16, 81, 90, 240, 0, 0, 254},  // -0.97, -0.48, 254.44
    {"V up, 601", 719, 126, 128, 170, 128, 94, 195},          // 93.94, 195.12
    {"V up, 709", 720, 126, 128, 170, 128, 106, 203},         // 105.70, 203.38
    {"mixed, 601", 16, 150, 60, 180, 19, 140, 239},           // 18.86, 140.39, 239.02
    {"mixed, 709", 720, 150, 60, 180, 12, 143, 249},          // 12.38, 142.82, 249.25
};

class ConvertColours : public ::testing::TestWithParam<PixelFormat> {};

// Fills a whole frame with one colour, so only the arithmetic is tested here; a pixel that took
// its samples from the wrong place would go unseen. ConvertGeometry covers that.
TEST_P(ConvertColours, KnownSamplesGiveKnownRgb) {
    const PixelFormat format = GetParam();
    for (const ColourRow& row : kColours) {
        SCOPED_TRACE(row.name);
        // 40 columns: the vector loops and their scalar tails both convert.
        const int w = 40;
        // Rows without padding: YUY2 takes two bytes per pixel, the luma plane of the others one.
        YuvFrame src(format, w, row.height, format == PixelFormat::Yuy2 ? 2 * w : w);
        for (int y = 0; y < row.height; ++y)
            for (int x = 0; x < w; ++x) src.SetLuma(x, y, row.y);
        const int bh = src.ChromaBlockHeight();
        // Block rows round up: 719 lines in 4:2:0 need 360, the last one serving a single pixel
        // row.
        for (int by = 0; by < (row.height + bh - 1) / bh; ++by)
            for (int bx = 0; bx < w / 2; ++bx) src.SetChroma(bx, by, row.u, row.v);

        const FrameLayout dstLayout{PixelFormat::Rgb32, w, row.height, 4 * w, true};
        std::vector<std::uint8_t> dst(static_cast<std::size_t>(4 * w * row.height), kCanary);
        ConvertToRgb32(src.bytes.data(), src.layout, dst.data(), dstLayout);
        // Rows are alike in a flat frame, so the first and the last are enough. At height 719 the
        // last is the one without a partner in its chroma block.
        for (int y : {0, row.height - 1})
            for (int x = 0; x < w; ++x) {
                const std::size_t o = RgbOffset(dstLayout, x, y, 0);
                ASSERT_EQ(dst[o], row.b) << "x " << x << " y " << y;
                ASSERT_EQ(dst[o + 1], row.g) << "x " << x << " y " << y;
                ASSERT_EQ(dst[o + 2], row.r) << "x " << x << " y " << y;
                // YUV carries no alpha, so the fourth byte has to come out as 255.
                ASSERT_EQ(dst[o + 3], 255) << "x " << x << " y " << y;
            }
    }
}

// Every pixel gets its own luma and its block's chroma: a pattern where each
// block differs shows a pixel reading a neighbour's chroma or a wrong row.
double Channel(int y, int u, int v, int channel, int height) {
    // The height passed in is the source's. It selects BT.601 weights below 720 lines and BT.709
    // weights from 720 on.
    const double kr = height < 720 ? 0.299 : 0.2126;
    const double kb = height < 720 ? 0.114 : 0.0722;
    const double kg = 1 - kr - kb;
    // Limited range stretched to full: luma 16..235 becomes 0..255, and chroma 16..240 around 128
    // becomes -127.5..127.5.
    const double l = (y - 16) * 255.0 / 219;
    const double cu = (u - 128) * 255.0 / 224;
    const double cv = (v - 128) * 255.0 / 224;
    // Inverts Y = kr R + kg G + kb B. Blue and red follow directly from their colour differences,
    // and green is what remains of Y, hence the division by kg.
    const double value = channel == 0 ? l + 2 * (1 - kb) * cu
                         : channel == 1
                             ? l - 2 * (1 - kb) * kb / kg * cu - 2 * (1 - kr) * kr / kg * cv
                             : l + 2 * (1 - kr) * cv;
    // Clamped but not rounded, so callers compare within a tolerance instead of for equality.
    return std::clamp(value, 0.0, 255.0);
}

// Values run from 40 to 209, so the cast loses nothing and luma stays inside the limited range.
// The steps of 5 and 17 make adjacent pixels differ in both directions.
std::uint8_t LumaAt(int x, int y) { return static_cast<std::uint8_t>(40 + (x * 5 + y * 17) % 170); }
// Values run from 30 to 219, and adjacent blocks differ both along a row and between rows.
std::uint8_t UAt(int bx, int by) {
    return static_cast<std::uint8_t>(30 + (bx * 37 + by * 11) % 190);
}
// Other steps than UAt, so that swapped U and V show: block (1, 0) has U 67 and V 43.
std::uint8_t VAt(int bx, int by) {
    return static_cast<std::uint8_t>(30 + (bx * 13 + by * 41) % 190);
}

struct ShapeRow {
    const char* name;
    int srcWidth, srcHeight;
    int srcPadding;  // bytes after each row (kept even for the planar chroma)
    int dstWidth, dstHeight;
    int dstPadding;
    bool bottomUp;
};

// Only the last shape reaches 720 lines and so the BT.709 matrix. Where source and target sizes
// differ, the conversion covers the smaller width and the smaller height, counted from the top
// left of the picture.
const ShapeRow kShapes[] = {
    {"odd size, padded both sides, bottom-up", 37, 9, 6, 37, 9, 12, true},
    {"odd size, top-down", 37, 9, 2, 37, 9, 4, false},
    {"even size, no padding", 32, 8, 0, 32, 8, 0, true},
    {"smaller target: the common area", 37, 9, 4, 20, 5, 8, true},
    {"larger target: the rest untouched", 21, 7, 2, 30, 10, 4, true},
    {"720 lines", 18, 720, 2, 18, 720, 0, true},
};

class ConvertGeometry : public ::testing::TestWithParam<PixelFormat> {};

// Writes a pattern that varies by pixel and by block, converts it, and checks each pixel of the
// common area against Channel. Everything else in the target, and the whole source, has to stay as
// it was.
TEST_P(ConvertGeometry, EachPixelFromItsOwnSamples) {
    const PixelFormat format = GetParam();
    for (const ShapeRow& shape : kShapes) {
        SCOPED_TRACE(std::string(NameOf(format)) + ": " + shape.name);
        const int w = shape.srcWidth;
        const int h = shape.srcHeight;
        // YUY2 rows hold whole groups of two pixels: a width of 37 takes 4 * 19 = 76 bytes.
        const int rowBytes = format == PixelFormat::Yuy2 ? 4 * ((w + 1) / 2) : w;
        YuvFrame src(format, w, h, rowBytes + shape.srcPadding);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) src.SetLuma(x, y, LumaAt(x, y));
        const int blockRows = format == PixelFormat::Yuy2 ? h : (h + 1) / 2;
        for (int by = 0; by < blockRows; ++by)
            for (int bx = 0; bx < (w + 1) / 2; ++bx)
                src.SetChroma(bx, by, UAt(bx, by), VAt(bx, by));

        const FrameLayout dstLayout{PixelFormat::Rgb32, shape.dstWidth, shape.dstHeight,
                                    4 * shape.dstWidth + shape.dstPadding, shape.bottomUp};
        std::vector<std::uint8_t> dst(static_cast<std::size_t>(dstLayout.stride * shape.dstHeight),
                                      kCanary);
        const std::vector<std::uint8_t> srcBefore = src.bytes;
        ConvertToRgb32(src.bytes.data(), src.layout, dst.data(), dstLayout);
        ASSERT_EQ(src.bytes, srcBefore);

        // Marks the bytes of the common area as they are checked. What stays unmarked is row
        // padding and the part of a larger target that the source does not reach.
        std::vector<bool> written(dst.size(), false);
        const int cw = std::min(w, shape.dstWidth);
        const int chh = std::min(h, shape.dstHeight);
        for (int y = 0; y < chh; ++y) {
            for (int x = 0; x < cw; ++x) {
                // In 4:2:0 two pixel rows share a chroma row, so picture rows 4 and 5 both read
                // block row 2.
                const int by = format == PixelFormat::Yuy2 ? y : y / 2;
                for (int c = 0; c < 4; ++c) {
                    const std::size_t o = RgbOffset(dstLayout, x, y, c);
                    written[o] = true;
                    if (c == 3) {
                        ASSERT_EQ(dst[o], 255);
                        continue;
                    }
                    const double model =
                        Channel(LumaAt(x, y), UAt(x / 2, by), VAt(x / 2, by), c, h);
                    // Within rounding of the fixed-point coefficients.
                    ASSERT_LE(std::abs(dst[o] - model), 0.6)
                        << "x " << x << " y " << y << " channel " << c << " got " << +dst[o];
                }
            }
        }
        for (std::size_t i = 0; i < dst.size(); ++i)
            if (!written[i]) {
                ASSERT_EQ(dst[i], kCanary) << "byte " << i << " outside the picture";
            }
    }
}

// Each pass fixes V, gives row u the value U = u and spreads luma across the columns, so one
// conversion covers every Y and U for that V.
TEST(ConvertAccuracy, EverySampleTripleNearTheExactValue) {
    // All 2^24 (Y, U, V) triples through YUY2 rows of 256 pixels (the vector
    // loop) and 15 more (the scalar tail), both matrices: U by row, V by pass.
    // Nearest integer, or its neighbour where the exact value lies within
    // 0.05 of a half. The target's 256 rows are the area converted.
    for (const int height : {256, 720}) {
        SCOPED_TRACE("height " + std::to_string(height));
        constexpr int kWidth = 256 + 15;
        // The odd width of 271 needs 136 groups of four bytes, which is 2 * (271 + 1) = 544.
        YuvFrame src(PixelFormat::Yuy2, kWidth, height, 2 * (kWidth + 1));
        // The target keeps 256 rows even when the source has 720, so the second round also
        // requires the matrix to follow the source height, not the target's.
        const FrameLayout dstLayout{PixelFormat::Rgb32, kWidth, 256, 4 * kWidth, false};
        std::vector<std::uint8_t> dst(static_cast<std::size_t>(dstLayout.stride * 256));
        // Columns 0 to 255 hold their own index as luma. The 15 after them step by 17, from 0 to
        // 238, so the tail sees a spread of lumas and not all of them.
        auto lumaOf = [](int x) { return x < 256 ? x : (x - 256) * 17; };
        // Written once, before the passes, since only chroma changes between them.
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < kWidth; ++x)
                src.SetLuma(x, y, static_cast<std::uint8_t>(lumaOf(x)));
        for (int v = 0; v < 256; ++v) {
            for (int u = 0; u < 256; ++u)
                for (int bx = 0; bx < (kWidth + 1) / 2; ++bx)
                    src.SetChroma(bx, u, static_cast<std::uint8_t>(u),
                                  static_cast<std::uint8_t>(v));
            ConvertToRgb32(src.bytes.data(), src.layout, dst.data(), dstLayout);
            for (int u = 0; u < 256; ++u)
                for (int x = 0; x < kWidth; ++x)
                    for (int c = 0; c < 3; ++c) {
                        const std::size_t o = RgbOffset(dstLayout, x, u, c);
                        const double model = Channel(lumaOf(x), u, v, c, height);
                        // Half a step for rounding plus the 0.05 allowed: an exact 128.52 accepts
                        // 129 (0.48 away) and also 128 (0.52 away).
                        ASSERT_LE(std::abs(dst[o] - model), 0.55)
                            << "Y " << lumaOf(x) << " U " << u << " V " << v << " channel " << c;
                    }
        }
    }
}

// Tries all four pairs of row orders. Source and target also differ in stride, so copying the
// buffer as one piece would fail even where the orders match.
TEST(ConvertRgb32, CopiesUprightBetweenRowOrders) {
    for (const bool srcBottomUp : {false, true}) {
        for (const bool dstBottomUp : {false, true}) {
            SCOPED_TRACE(std::string(srcBottomUp ? "bottom-up" : "top-down") + " to " +
                         (dstBottomUp ? "bottom-up" : "top-down"));
            const FrameLayout from{PixelFormat::Rgb32, 5, 3, 24, srcBottomUp};
            const FrameLayout to{PixelFormat::Rgb32, 5, 3, 28, dstBottomUp};
            std::vector<std::uint8_t> src(24 * 3, kCanary);
            // The values run from 0 to 99, each used once, so a misplaced byte shows and none can
            // be taken for kCanary. The fourth byte varies too: it has to be copied, not set to
            // 255.
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 5; ++x)
                    for (int c = 0; c < 4; ++c)
                        src[RgbOffset(from, x, y, c)] =
                            static_cast<std::uint8_t>(y * 40 + x * 4 + c);
            std::vector<std::uint8_t> dst(28 * 3, kCanary);
            ConvertToRgb32(src.data(), from, dst.data(), to);
            for (int y = 0; y < 3; ++y) {
                for (int x = 0; x < 5; ++x)
                    for (int c = 0; c < 4; ++c)
                        ASSERT_EQ(dst[RgbOffset(to, x, y, c)], y * 40 + x * 4 + c);
                // Five pixels fill 20 bytes of the 28-byte stride; the last 8 are padding. Here y
                // counts stored rows, which needs no row order because all of them are visited.
                for (int b = 20; b < 28; ++b)
                    ASSERT_EQ(dst[static_cast<std::size_t>(y * 28 + b)], kCanary);
            }
        }
    }
}

// Builds the expected YV12 frame with the same setters and compares it byte by byte, so padding
// and plane order are checked together with the samples.
TEST(ConvertI420ToYv12, SwapsTheChromaPlanesAndKeepsPadding) {
    struct Row {
        const char* name;
        int width, height, srcStride, dstWidth, dstHeight, dstStride;
    } rows[] = {
        {"odd size, padded", 37, 9, 40, 37, 9, 44},
        {"even size, tight", 32, 8, 32, 32, 8, 32},
        {"odd width, stride rounded to 4 as delivered", 642 + 1, 5, 644, 643, 5, 644},
        {"smaller target", 37, 9, 40, 20, 4, 20},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        YuvFrame src(PixelFormat::I420, row.width, row.height, row.srcStride);
        for (int y = 0; y < row.height; ++y)
            for (int x = 0; x < row.width; ++x) src.SetLuma(x, y, LumaAt(x, y));
        for (int by = 0; by < (row.height + 1) / 2; ++by)
            for (int bx = 0; bx < (row.width + 1) / 2; ++bx)
                src.SetChroma(bx, by, UAt(bx, by), VAt(bx, by));

        YuvFrame dst(PixelFormat::Yv12, row.dstWidth, row.dstHeight, row.dstStride);
        // The expected frame: the same samples written in YV12's order.
        YuvFrame expected = dst;
        const int w = std::min(row.width, row.dstWidth);
        const int h = std::min(row.height, row.dstHeight);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) expected.SetLuma(x, y, LumaAt(x, y));
        // The common chroma area is rounded up from the common luma area: 9 rows give 5 block
        // rows, and a target of 4 rows gives 2.
        for (int by = 0; by < (h + 1) / 2; ++by)
            for (int bx = 0; bx < (w + 1) / 2; ++bx)
                expected.SetChroma(bx, by, UAt(bx, by), VAt(bx, by));

        I420ToYv12(src.bytes.data(), src.layout, dst.bytes.data(), dst.layout);
        ASSERT_EQ(dst.bytes.size(), expected.bytes.size());
        for (std::size_t i = 0; i < dst.bytes.size(); ++i)
            ASSERT_EQ(dst.bytes[i], expected.bytes[i]) << "byte " << i;
    }
}

// GoogleTest appends this to the test name, where it allows only letters, digits and underscores
// and needs each name to be unique.
std::string FormatName(const ::testing::TestParamInfo<PixelFormat>& info) {
    return NameOf(info.param);
}

// RGB32 is left out because YuvFrame has no chroma to write for it and would report a failure.
INSTANTIATE_TEST_SUITE_P(Formats, ConvertColours, ::testing::ValuesIn(kYuvFormats), FormatName);
INSTANTIATE_TEST_SUITE_P(Formats, ConvertGeometry, ::testing::ValuesIn(kYuvFormats), FormatName);

}  // namespace
