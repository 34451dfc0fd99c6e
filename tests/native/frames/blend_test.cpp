// Blending known colours and pixels, and prepared overlays.
#include "frames/blend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/native/frames/blend_frame.h"
#include "tests/native/frames/pixel_formats.h"

namespace frames {
namespace {

// The blend tests' frame fixture and the format list.
using namespace test_support;

// Known colours, opaque or blended, over a uniform frame. Two colours may
// alternate by column, so every chroma block (2x2 or 2x1) mixes them.
struct ColourRow {
    const char* name;
    int height;          // 719 or fewer: BT.601; 720: BT.709
    std::uint32_t even;  // overlay pixel in even columns (premultiplied BGRA)
    std::uint32_t odd;   // and in odd columns
    // Expected: Y of even and odd columns, U, V of every block.
    int yEven, yOdd, u, v;
};

// Frame background: Y 50, U 16, V 240.
const ColourRow kColourRows[] = {
    {"white 601", 8, Bgra(255, 255, 255, 255), Bgra(255, 255, 255, 255), 235, 235, 128, 128},
    {"black 601", 8, Bgra(0, 0, 0, 255), Bgra(0, 0, 0, 255), 16, 16, 128, 128},
    {"red 601", 8, Bgra(0, 0, 255, 255), Bgra(0, 0, 255, 255), 81, 81, 90, 240},
    {"green 601", 8, Bgra(0, 255, 0, 255), Bgra(0, 255, 0, 255), 145, 145, 54, 34},
    {"blue 601", 8, Bgra(255, 0, 0, 255), Bgra(255, 0, 0, 255), 41, 41, 240, 110},
    {"red at 719 lines is 601", 719, Bgra(0, 0, 255, 255), Bgra(0, 0, 255, 255), 81, 81, 90, 240},
    {"red at 720 lines is 709", 720, Bgra(0, 0, 255, 255), Bgra(0, 0, 255, 255), 63, 63, 102, 240},
    {"green 709", 720, Bgra(0, 255, 0, 255), Bgra(0, 255, 0, 255), 173, 173, 42, 26},
    {"blue 709", 720, Bgra(255, 0, 0, 255), Bgra(255, 0, 0, 255), 32, 32, 240, 118},
    {"white 709", 720, Bgra(255, 255, 255, 255), Bgra(255, 255, 255, 255), 235, 235, 128, 128},
    // Chroma of a block is the mean of its pixels: (90 + 240) / 2, (240 + 110) / 2.
    {"red and blue share blocks", 8, Bgra(0, 0, 255, 255), Bgra(255, 0, 0, 255), 81, 41, 165, 175},
    {"transparent", 8, 0, 0, 50, 50, 16, 240},
    // 50% grey premultiplied: Y = round(235 * 128 / 255) + round(50 * 127 / 255) = 118 + 25,
    // U = round(128 * 128 / 255) + round(16 * 127 / 255) = 64 + 8, V = 64 + round(240 * 127 / 255).
    {"half grey", 8, Bgra(128, 128, 128, 128), Bgra(128, 128, 128, 128), 143, 143, 72, 184},
    // Block alpha averages 255 and 0 to 128: U = round(240 / 2) + round(16 * 127 / 255) = 128,
    // V = round(110 / 2) + round(240 * 127 / 255) = 55 + 120.
    {"opaque blue beside transparent", 8, Bgra(255, 0, 0, 255), 0, 41, 50, 128, 175},
};

class BlendColours : public ::testing::TestWithParam<PixelFormat> {};

TEST_P(BlendColours, KnownColoursGiveKnownSamples) {
    const PixelFormat format = GetParam();
    for (const ColourRow& row : kColourRows) {
        SCOPED_TRACE(row.name);
        // 34 columns: the vector loops and their scalar tails both see the colour.
        constexpr int kWidth = 34;
        TestFrame frame(format, kWidth, row.height, format == PixelFormat::Yuy2 ? 72 : 40, false);
        frame.Fill(0, 50, 16, 240);
        Overlay overlay{0, 0, kWidth, row.height, {}};
        for (int y = 0; y < row.height; ++y)
            for (int x = 0; x < kWidth; ++x) overlay.pixels.push_back(x % 2 ? row.odd : row.even);
        BlendOverlay(overlay, frame.bytes.data(), frame.layout);

        for (int y : {0, row.height / 2, row.height - 1}) {
            for (int x = 0; x < kWidth; ++x)
                ASSERT_EQ(frame.At(frame.Luma(x, y)), x % 2 ? row.yOdd : row.yEven)
                    << "x " << x << " y " << y;
            const int by = y / frame.ChromaBlockHeight();
            for (int bx = 0; bx < kWidth / 2; ++bx) {
                ASSERT_EQ(frame.At(frame.Chroma(bx, by, false)), row.u) << "block " << bx;
                ASSERT_EQ(frame.At(frame.Chroma(bx, by, true)), row.v) << "block " << bx;
            }
        }
    }
}

// RGB32: dst = src + round(dst * (255 - a) / 255) per channel, the fourth byte too.
struct RgbRow {
    const char* name;
    std::uint32_t overlay;
    std::uint32_t frame;
    std::uint32_t expected;
};

const RgbRow kRgbRows[] = {
    {"opaque replaces", Bgra(10, 20, 30, 255), Bgra(200, 100, 50, 40), Bgra(10, 20, 30, 255)},
    {"transparent keeps", 0, Bgra(200, 100, 50, 40), Bgra(200, 100, 50, 40)},
    // keep 127: 64 + round(200 * 127 / 255) = 64 + 100, 32 + 50, 16 + 25, 128 + 20.
    {"half", Bgra(64, 32, 16, 128), Bgra(200, 100, 50, 40), Bgra(164, 82, 41, 148)},
    // 1 + round(254 * 254 / 255) = 1 + 253
    {"alpha 1", Bgra(1, 1, 1, 1), Bgra(254, 254, 254, 254), Bgra(254, 254, 254, 254)},
    {"over-bright saturates", Bgra(255, 255, 255, 128), Bgra(255, 255, 255, 255),
     Bgra(255, 255, 255, 255)},
};

TEST(BlendRgb32, KnownPixels) {
    for (const bool bottomUp : {false, true}) {
        for (const RgbRow& row : kRgbRows) {
            SCOPED_TRACE(std::string(row.name) + (bottomUp ? " bottom-up" : " top-down"));
            // 11 pixels: 44 bytes, two vector steps and a tail.
            TestFrame frame(PixelFormat::Rgb32, 11, 3, 48, bottomUp);
            frame.Fill(row.frame, 0, 0, 0);
            BlendOverlay(UniformOverlay(0, 0, 11, 3, row.overlay), frame.bytes.data(),
                         frame.layout);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 11; ++x)
                    for (int c = 0; c < 4; ++c)
                        ASSERT_EQ(frame.At(frame.Rgb(x, y, c)), (row.expected >> (8 * c)) & 0xFF)
                            << "x " << x << " y " << y << " channel " << c;
        }
    }
}

TEST(BlendRgb32, RoundsEveryProductToNearest) {
    // Every frame value under every alpha of a black overlay: out =
    // round(dst * (255 - a) / 255). Rows of 256 pixels run the vector loop,
    // rows of 3 pixels only the scalar tail.
    for (const int width : {256, 3}) {
        SCOPED_TRACE("rows of " + std::to_string(width));
        const int rows = 256 * 256 / width + 1;
        TestFrame frame(PixelFormat::Rgb32, width, rows, 4 * width, false);
        Overlay overlay{0, 0, width, rows, {}};
        for (int i = 0; i < width * rows; ++i) {
            const int dst = i % 256;
            const int a = i / 256 % 256;
            for (int c = 0; c < 4; ++c)
                frame.bytes[static_cast<std::size_t>(4 * i + c)] = static_cast<std::uint8_t>(dst);
            overlay.pixels.push_back(Bgra(0, 0, 0, a));
        }
        BlendOverlay(overlay, frame.bytes.data(), frame.layout);
        for (int i = 0; i < width * rows; ++i) {
            const int dst = i % 256;
            const int a = i / 256 % 256;
            const int want = (2 * dst * (255 - a) + 255) / 510;
            for (int c = 0; c < 4; ++c)
                // The fourth byte composites alpha: a + the same product.
                ASSERT_EQ(frame.bytes[static_cast<std::size_t>(4 * i + c)], want + (c == 3 ? a : 0))
                    << "dst " << dst << " alpha " << a;
        }
    }
}

TEST(BlendPrepared, BlendsEachFrameAlike) {
    // The filter prepares once and blends many frames: the second frame must
    // get the same picture as the first, not the first blended twice.
    TestFrame first(PixelFormat::Nv12, 20, 6, 20, false);
    first.Fill(0, 50, 16, 240);
    TestFrame second = first;
    const PreparedOverlay prepared(UniformOverlay(2, 1, 9, 3, Bgra(60, 60, 60, 120)), first.layout);
    ASSERT_FALSE(prepared.empty());
    prepared.BlendInto(first.bytes.data());
    prepared.BlendInto(second.bytes.data());
    EXPECT_EQ(first.bytes, second.bytes);
    EXPECT_NE(first.bytes[20 * 1 + 2], 50);
}

TEST(BlendPrepared, NothingToDraw) {
    const FrameLayout layout{PixelFormat::Rgb32, 8, 8, 32, false};
    struct Row {
        const char* name;
        Overlay overlay;
    } rows[] = {
        {"no pixels", Overlay{0, 0, 0, 0, {}}},
        {"outside", UniformOverlay(8, 0, 4, 4, Bgra(1, 2, 3, 255))},
        {"fewer pixels than the rectangle", Overlay{0, 0, 4, 4, {Bgra(1, 2, 3, 255)}}},
        {"transparent", UniformOverlay(1, 1, 6, 6, 0)},
        {"far outside", UniformOverlay(INT_MAX - 2, INT_MAX - 2, 2, 2, Bgra(1, 2, 3, 255))},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(PreparedOverlay(row.overlay, layout).empty());
        std::vector<std::uint8_t> frame(32 * 8, kCanary);
        BlendOverlay(row.overlay, frame.data(), layout);
        EXPECT_EQ(frame, std::vector<std::uint8_t>(32 * 8, kCanary));
    }
}

std::string FormatName(const ::testing::TestParamInfo<PixelFormat>& info) {
    return NameOf(info.param);
}

INSTANTIATE_TEST_SUITE_P(Formats, BlendColours, ::testing::ValuesIn(kYuvFormats), FormatName);

}  // namespace
}  // namespace frames
