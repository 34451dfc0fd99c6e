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

#include "tests/native/frames/pixel_formats.h"

namespace {

using frames::BlendOverlay;
using frames::FrameLayout;
using frames::Overlay;
using frames::PixelFormat;
using frames::PreparedOverlay;
using frames::test_support::kAllFormats;
using frames::test_support::kYuvFormats;
using frames::test_support::NameOf;

constexpr std::uint8_t kCanary = 0xA5;

std::uint32_t Bgra(int b, int g, int r, int a) {
    return static_cast<std::uint32_t>(b) | static_cast<std::uint32_t>(g) << 8 |
           static_cast<std::uint32_t>(r) << 16 | static_cast<std::uint32_t>(a) << 24;
}

bool IsYuv(PixelFormat f) { return f != PixelFormat::Rgb32; }
bool Is420(PixelFormat f) {
    return f == PixelFormat::Nv12 || f == PixelFormat::Yv12 || f == PixelFormat::I420;
}

// A frame with its own idea of where each sample lives (written out here rather
// than taken from frame_planes, so a wrong plane offset there shows up).
struct TestFrame {
    FrameLayout layout;
    std::vector<std::uint8_t> bytes;

    TestFrame(PixelFormat format, int width, int height, std::ptrdiff_t stride, bool bottomUp) {
        layout = {format, width, height, stride, bottomUp};
        std::size_t size = static_cast<std::size_t>(stride * height);
        if (Is420(format)) size += static_cast<std::size_t>(stride * ((height + 1) / 2));
        bytes.assign(size, kCanary);
    }

    int ChromaRows() const { return (layout.height + 1) / 2; }

    // Offsets of the samples of pixel (x, y) in picture order.
    std::size_t Rgb(int x, int y, int channel) const {
        const int row = layout.bottomUp ? layout.height - 1 - y : y;
        return static_cast<std::size_t>(row * layout.stride + 4 * x + channel);
    }
    std::size_t Luma(int x, int y) const {
        if (layout.format == PixelFormat::Yuy2)
            return static_cast<std::size_t>(y * layout.stride + 2 * x);
        return static_cast<std::size_t>(y * layout.stride + x);
    }
    // Chroma of block (bx, by); `v` picks V instead of U.
    std::size_t Chroma(int bx, int by, bool v) const {
        return static_cast<std::size_t>(ChromaOffset(bx, by, v));
    }
    std::ptrdiff_t ChromaOffset(int bx, int by, bool v) const {
        const std::ptrdiff_t s = layout.stride;
        const std::ptrdiff_t luma = s * layout.height;
        switch (layout.format) {
            case PixelFormat::Yuy2:
                return by * s + 4 * bx + (v ? 3 : 1);
            case PixelFormat::Nv12:
                return luma + by * s + 2 * bx + (v ? 1 : 0);
            case PixelFormat::I420:
            case PixelFormat::Yv12: {
                const bool first = (layout.format == PixelFormat::I420) != v;
                return luma + (first ? 0 : s / 2 * ChromaRows()) + by * (s / 2) + bx;
            }
            case PixelFormat::Rgb32:
                break;
        }
        ADD_FAILURE() << "RGB32 has no chroma";
        return 0;
    }
    int ChromaBlockRows() const {
        return layout.format == PixelFormat::Yuy2 ? layout.height : ChromaRows();
    }
    int ChromaBlockHeight() const { return layout.format == PixelFormat::Yuy2 ? 1 : 2; }

    // Every picture sample set: RGB32 to `rgb`, YUV to (y, u, v).
    void Fill(std::uint32_t rgb, std::uint8_t y, std::uint8_t u, std::uint8_t v) {
        for (int py = 0; py < layout.height; ++py)
            for (int px = 0; px < layout.width; ++px) {
                if (IsYuv(layout.format)) {
                    bytes[static_cast<std::size_t>(Luma(px, py))] = y;
                } else {
                    for (int c = 0; c < 4; ++c)
                        bytes[static_cast<std::size_t>(Rgb(px, py, c))] =
                            static_cast<std::uint8_t>(rgb >> (8 * c));
                }
            }
        if (!IsYuv(layout.format)) return;
        for (int by = 0; by < ChromaBlockRows(); ++by)
            for (int bx = 0; bx < (layout.width + 1) / 2; ++bx) {
                bytes[static_cast<std::size_t>(Chroma(bx, by, false))] = u;
                bytes[static_cast<std::size_t>(Chroma(bx, by, true))] = v;
            }
    }

    std::uint8_t At(std::size_t offset) const { return bytes[offset]; }
};

// The first byte where two frames differ, described for the failure message.
std::string FirstDifference(const std::vector<std::uint8_t>& actual,
                            const std::vector<std::uint8_t>& expected) {
    for (std::size_t i = 0; i < actual.size(); ++i)
        if (actual[i] != expected[i])
            return "byte " + std::to_string(i) + ": " + std::to_string(actual[i]) + ", expected " +
                   std::to_string(expected[i]);
    return "";
}

Overlay UniformOverlay(int left, int top, int width, int height, std::uint32_t px) {
    Overlay o{left, top, width, height, {}};
    o.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), px);
    return o;
}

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

// Overlay rectangles against the frame's edges. The overlay is an opaque
// pattern that differs in every pixel, so a wrong offset into it shows up.
struct RectRow {
    const char* name;
    long long left, top;  // from the frame's far edge (right, bottom) when fromFar*
    int width, height;
    bool fromFarX = false, fromFarY = false;
};

const RectRow kRects[] = {
    {"inside, odd corner", 3, 1, 10, 5},
    {"inside, even corner", 4, 2, 8, 4},
    {"one pixel", 5, 3, 1, 1},
    {"past the left edge", -5, 1, 9, 4},
    {"past the top edge", 2, -3, 7, 6},
    {"past the right edge", -4, 3, 10, 3, true, false},
    {"past the bottom edge", 1, -2, 6, 5, false, true},
    {"past the bottom right corner", -3, -1, 6, 5, true, true},
    {"over the whole frame", -2, -2, 400, 200},
    {"left of the frame", -10, 0, 10, 8},
    {"below the frame", 0, 0, 20, 3, false, true},
    {"far away", -2000000000LL, 2000000000LL, 40, 40},
};

// Overlay pattern: opaque black or white (RGB32: per-pixel colours), with
// transparent gaps of 2 and of 60 columns, as between and around glyphs.
std::uint32_t PatternPixel(int ox, int oy, bool rgb) {
    const int column = ox % 97;
    if ((column >= 3 && column < 5) || (column >= 30 && column < 90)) return 0;
    if (rgb) return Bgra((ox * 7) & 0xFF, (oy * 11) & 0xFF, 200, 255);
    return (ox * ox + 3 * oy) % 5 < 2 ? Bgra(255, 255, 255, 255) : Bgra(0, 0, 0, 255);
}

// Expected chroma of a block covered by k of its n in-frame pixels with opaque
// black or white over U 16, V 240: round(128 k / n) + round(U * (255 - round(255 k / n)) / 255).
struct Coverage {
    int k4;  // k / n in quarters
    int u, v;
};
const Coverage kCoverage[] = {
    {0, 16, 240}, {1, 44, 212}, {2, 72, 184}, {3, 100, 156}, {4, 128, 128},
};

struct FrameShape {
    const char* name;
    int width, height;
    bool bottomUp;
};

class BlendGeometry : public ::testing::TestWithParam<PixelFormat> {};

TEST_P(BlendGeometry, TouchesOnlyTheClippedRectangle) {
    const PixelFormat format = GetParam();
    const FrameShape shapes[] = {
        {"37x9 (odd)", 37, 9, false},
        {"36x8 (even)", 36, 8, false},
        {"301x7 (wide)", 301, 7, false},
        {"37x9 bottom-up", 37, 9, true},
    };
    for (const FrameShape& shape : shapes) {
        if (shape.bottomUp && format != PixelFormat::Rgb32) continue;
        for (const RectRow& rect : kRects) {
            SCOPED_TRACE(std::string(NameOf(format)) + " " + shape.name + ": " + rect.name);
            const int w = shape.width;
            const int h = shape.height;
            const int rowBytes = format == PixelFormat::Rgb32  ? 4 * w
                                 : format == PixelFormat::Yuy2 ? 4 * ((w + 1) / 2)
                                                               : w;
            // Padded rows (even, so the planar chroma stride is half of it).
            TestFrame frame(format, w, h, rowBytes + 14, shape.bottomUp);
            frame.Fill(Bgra(10, 20, 30, 40), 50, 16, 240);
            std::vector<std::uint8_t> expected = frame.bytes;

            const long long left = rect.left + (rect.fromFarX ? w : 0);
            const long long top = rect.top + (rect.fromFarY ? h : 0);
            Overlay overlay{
                static_cast<int>(left), static_cast<int>(top), rect.width, rect.height, {}};
            for (int oy = 0; oy < rect.height; ++oy)
                for (int ox = 0; ox < rect.width; ++ox)
                    overlay.pixels.push_back(PatternPixel(ox, oy, format == PixelFormat::Rgb32));

            // Transparent overlay pixels count as not covered.
            auto covered = [&](int x, int y) {
                return x >= left && x < left + rect.width && y >= top && y < top + rect.height &&
                       PatternPixel(static_cast<int>(x - left), static_cast<int>(y - top), false) !=
                           0;
            };
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    if (!covered(x, y)) continue;
                    const std::uint32_t px =
                        PatternPixel(static_cast<int>(x - left), static_cast<int>(y - top),
                                     format == PixelFormat::Rgb32);
                    if (format == PixelFormat::Rgb32) {
                        for (int c = 0; c < 4; ++c)
                            expected[static_cast<std::size_t>(frame.Rgb(x, y, c))] =
                                static_cast<std::uint8_t>(px >> (8 * c));
                    } else {
                        expected[static_cast<std::size_t>(frame.Luma(x, y))] =
                            (px & 0xFF) ? 235 : 16;
                    }
                }
            }
            if (IsYuv(format)) {
                const int bh = frame.ChromaBlockHeight();
                for (int by = 0; by < frame.ChromaBlockRows(); ++by) {
                    for (int bx = 0; bx < (w + 1) / 2; ++bx) {
                        int n = 0, k = 0;
                        for (int y = by * bh; y < std::min(by * bh + bh, h); ++y)
                            for (int x = 2 * bx; x < std::min(2 * bx + 2, w); ++x) {
                                ++n;
                                k += covered(x, y) ? 1 : 0;
                            }
                        const Coverage& c = kCoverage[4 * k / n];
                        ASSERT_EQ(4 * k % n, 0);
                        expected[static_cast<std::size_t>(frame.Chroma(bx, by, false))] =
                            static_cast<std::uint8_t>(c.u);
                        expected[static_cast<std::size_t>(frame.Chroma(bx, by, true))] =
                            static_cast<std::uint8_t>(c.v);
                    }
                }
            }

            BlendOverlay(overlay, frame.bytes.data(), frame.layout);
            ASSERT_EQ(FirstDifference(frame.bytes, expected), "");
        }
    }
}

// Arbitrary overlays (random alpha and colour, premultiplied) against a
// floating-point model of the blend, within one step of rounding.
struct ModelFrame {
    double y = 0, u = 0, v = 0;
};

class BlendModel : public ::testing::TestWithParam<PixelFormat> {};

TEST_P(BlendModel, MatchesTheFloatingPointBlendWithinOne) {
    const PixelFormat format = GetParam();
    std::mt19937 random(1234);
    auto byte = [&] { return static_cast<int>(random() % 256); };
    for (const int h : {27, 720}) {
        SCOPED_TRACE("height " + std::to_string(h));
        const int w = 53;
        const int rowBytes = format == PixelFormat::Rgb32  ? 4 * w
                             : format == PixelFormat::Yuy2 ? 4 * ((w + 1) / 2)
                                                           : w;
        TestFrame frame(format, w, h, rowBytes + 6, false);
        for (auto& b : frame.bytes) b = static_cast<std::uint8_t>(byte());
        const std::vector<std::uint8_t> before = frame.bytes;

        Overlay overlay{-3, 5, w + 1, h - 9, {}};
        for (int i = 0; i < overlay.width * overlay.height; ++i) {
            // A third transparent, a third opaque, the rest in between.
            const int kind = byte() % 3;
            const int a = kind == 0 ? 0 : kind == 1 ? 255 : byte();
            overlay.pixels.push_back(Bgra(byte() * a / 255, byte() * a / 255, byte() * a / 255, a));
        }
        BlendOverlay(overlay, frame.bytes.data(), frame.layout);

        auto px = [&](int x, int y) -> std::uint32_t {
            if (x < overlay.left || x >= overlay.left + overlay.width || y < overlay.top ||
                y >= overlay.top + overlay.height)
                return 0;
            return overlay.pixels[static_cast<std::size_t>((y - overlay.top) * overlay.width +
                                                           (x - overlay.left))];
        };
        auto ch = [](std::uint32_t p, int c) { return static_cast<double>((p >> (8 * c)) & 0xFF); };
        const double kr = h < 720 ? 0.299 : 0.2126;
        const double kb = h < 720 ? 0.114 : 0.0722;
        auto sample = [&](std::uint32_t p) {
            const double a = ch(p, 3) / 255.0;
            const double l = kr * ch(p, 2) + (1 - kr - kb) * ch(p, 1) + kb * ch(p, 0);
            return ModelFrame{16 * a + 219.0 / 255 * l,
                              128 * a + 224.0 / 255 * (ch(p, 0) - l) / (2 * (1 - kb)),
                              128 * a + 224.0 / 255 * (ch(p, 2) - l) / (2 * (1 - kr))};
        };
        auto near = [&](std::size_t offset, double model, double tolerance = 1.0) {
            const int got = frame.At(offset);
            const double clamped = std::clamp(model, 0.0, 255.0);
            return std::abs(got - clamped) <= tolerance;
        };

        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const std::uint32_t p = px(x, y);
                const double keep = (255 - ch(p, 3)) / 255.0;
                if (format == PixelFormat::Rgb32) {
                    for (int c = 0; c < 4; ++c) {
                        const std::size_t o = frame.Rgb(x, y, c);
                        ASSERT_TRUE(near(o, ch(p, c) + before[static_cast<std::size_t>(o)] * keep))
                            << "x " << x << " y " << y << " c " << c << " got " << +frame.At(o);
                    }
                } else {
                    const std::size_t o = frame.Luma(x, y);
                    ASSERT_TRUE(near(o, sample(p).y + before[static_cast<std::size_t>(o)] * keep))
                        << "luma x " << x << " y " << y << " got " << +frame.At(o);
                }
            }
        }
        if (IsYuv(format)) {
            const int bh = frame.ChromaBlockHeight();
            for (int by = 0; by < frame.ChromaBlockRows(); ++by) {
                for (int bx = 0; bx < (w + 1) / 2; ++bx) {
                    double su = 0, sv = 0, sa = 0;
                    int n = 0;
                    for (int y = by * bh; y < std::min(by * bh + bh, h); ++y)
                        for (int x = 2 * bx; x < std::min(2 * bx + 2, w); ++x) {
                            ++n;
                            const ModelFrame s = sample(px(x, y));
                            su += s.u;
                            sv += s.v;
                            sa += ch(px(x, y), 3);
                        }
                    const double keep = (255 - sa / n) / 255.0;
                    for (const bool isV : {false, true}) {
                        const std::size_t o = frame.Chroma(bx, by, isV);
                        const double model =
                            (isV ? sv : su) / n + before[static_cast<std::size_t>(o)] * keep;
                        // The block's mean alpha is rounded to a byte first: half a step more.
                        ASSERT_TRUE(near(o, model, 1.5))
                            << (isV ? "V" : "U") << " model " << model << " block " << bx << ","
                            << by << " got " << +frame.At(o);
                    }
                }
            }
        }
        // Padding stays as it was.
        for (int y = 0; y < h; ++y)
            for (std::ptrdiff_t b = rowBytes; b < frame.layout.stride; ++b)
                ASSERT_EQ(frame.bytes[static_cast<std::size_t>(y * frame.layout.stride + b)],
                          before[static_cast<std::size_t>(y * frame.layout.stride + b)]);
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
INSTANTIATE_TEST_SUITE_P(Formats, BlendGeometry, ::testing::ValuesIn(kAllFormats), FormatName);
INSTANTIATE_TEST_SUITE_P(Formats, BlendModel, ::testing::ValuesIn(kAllFormats), FormatName);

}  // namespace
