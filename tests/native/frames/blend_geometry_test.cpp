// Blending against the frame's edges and against a floating-point model.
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

// Overlay rectangles against the frame's edges. The overlay is an opaque
// pattern that differs in every pixel, so a wrong offset into it shows up.
struct RectRow {
    const char* name;
    // The sum with the frame's size is narrowed to int for the Overlay, so it has to fit one.
    long long left, top;  // from the frame's far edge (right, bottom) when fromFar*
    int width, height;
    bool fromFarX = false, fromFarY = false;
};

// A far-edge row moves with the frame: left -4 at width 37 starts at column 33, so 4 of its 10
// columns are visible. The rows left of and below the frame end or begin exactly at its edge and
// must change nothing.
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
    // The gaps are columns 3 to 4 and 30 to 89 of every 97. They do not depend on `rgb`, which
    // lets the test ask for coverage without regard to the format.
    if ((column >= 3 && column < 5) || (column >= 30 && column < 90)) return 0;
    // Multiplying by an odd number keeps the low byte different for 256 columns or rows in a row,
    // so a shifted read gives another colour.
    if (rgb) return Bgra((ox * 7) & 0xFF, (oy * 11) & 0xFF, 200, 255);
    // Opaque black and white both have chroma 128, so a block's expected chroma depends only on
    // how many of its pixels are covered, not on which colours they have.
    return (ox * ox + 3 * oy) % 5 < 2 ? Bgra(255, 255, 255, 255) : Bgra(0, 0, 0, 255);
}

// Expected chroma of a block covered by k of its n in-frame pixels with opaque
// black or white over U 16, V 240: round(128 k / n) + round(U * (255 - round(255 k / n)) / 255).
struct Coverage {
    // The test indexes the table by this number without reading it, so the rows must stay in order
    // from 0 to 4.
    int k4;  // k / n in quarters
    int u, v;
};
// For one quarter: round(128 / 4) = 32 and round(255 / 4) = 64, which leaves 191 of 255. U is 32 +
// round(16 * 191 / 255) = 32 + 12 = 44, and V is 32 + round(240 * 191 / 255) = 32 + 180 = 212.
const Coverage kCoverage[] = {
    {0, 16, 240}, {1, 44, 212}, {2, 72, 184}, {3, 100, 156}, {4, 128, 128},
};

// Odd sizes leave chroma blocks at the right and bottom edges with fewer pixels than the others.
struct FrameShape {
    const char* name;
    int width, height;
    bool bottomUp;
};

class BlendGeometry : public ::testing::TestWithParam<PixelFormat> {};

// Builds the expected buffer sample by sample from the pattern, blends into a copy with the same
// start, and compares every byte, padding included.
TEST_P(BlendGeometry, TouchesOnlyTheClippedRectangle) {
    const PixelFormat format = GetParam();
    const FrameShape shapes[] = {
        {"37x9 (odd)", 37, 9, false},
        {"36x8 (even)", 36, 8, false},
        {"301x7 (wide)", 301, 7, false},
        {"37x9 bottom-up", 37, 9, true},
    };
    for (const FrameShape& shape : shapes) {
        // TestFrame flips rows only in its RGB offsets; its luma and chroma offsets ignore the
        // flag.
        if (shape.bottomUp && format != PixelFormat::Rgb32) continue;
        for (const RectRow& rect : kRects) {
            SCOPED_TRACE(std::string(NameOf(format)) + " " + shape.name + ": " + rect.name);
            const int w = shape.width;
            const int h = shape.height;
            // Bytes of picture in a row: four per pixel for RGB32, four per pair of pixels for
            // YUY2 with an odd last pixel taking a whole pair (37 wide gives 76), and one luma
            // byte per pixel for the planar formats.
            const int rowBytes = format == PixelFormat::Rgb32  ? 4 * w
                                 : format == PixelFormat::Yuy2 ? 4 * ((w + 1) / 2)
                                                               : w;
            // Padded rows (even, so the planar chroma stride is half of it).
            TestFrame frame(format, w, h, rowBytes + 14, shape.bottomUp);
            // Fill sets picture samples alone, so the padding keeps kCanary and a write into it
            // shows up. U 16 and V 240 are the start values the coverage table assumes.
            frame.Fill(Bgra(10, 20, 30, 40), 50, 16, 240);
            std::vector<std::uint8_t> expected = frame.bytes;

            const long long left = rect.left + (rect.fromFarX ? w : 0);
            const long long top = rect.top + (rect.fromFarY ? h : 0);
            Overlay overlay{
                static_cast<int>(left), static_cast<int>(top), rect.width, rect.height, {}};
            // Row by row from the top, the order in which the overlay's pixels are indexed.
            for (int oy = 0; oy < rect.height; ++oy)
                for (int ox = 0; ox < rect.width; ++ox)
                    overlay.pixels.push_back(PatternPixel(ox, oy, format == PixelFormat::Rgb32));

            // Transparent overlay pixels count as not covered.
            auto covered = [&](int x, int y) {
                // The range tests come first, so the casts and the pattern see only offsets inside
                // the overlay, even for the row two thousand million pixels away.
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
                        // An opaque pixel replaces all four bytes, so the frame's alpha goes from
                        // 40 to 255 too.
                        for (int c = 0; c < 4; ++c)
                            expected[static_cast<std::size_t>(frame.Rgb(x, y, c))] =
                                static_cast<std::uint8_t>(px >> (8 * c));
                    } else {
                        // The pattern is black or white here, so the blue byte tells which. White
                        // becomes 235 and black 16, the ends of video-range luma.
                        expected[static_cast<std::size_t>(frame.Luma(x, y))] =
                            (px & 0xFF) ? 235 : 16;
                    }
                }
            }
            if (IsYuv(format)) {
                const int bh = frame.ChromaBlockHeight();
                for (int by = 0; by < frame.ChromaBlockRows(); ++by) {
                    for (int bx = 0; bx < (w + 1) / 2; ++bx) {
                        // n counts the block's pixels inside the frame and k the covered ones. At
                        // 37x9 in a 4:2:0 format the corner block holds a single pixel, so n is 1
                        // there instead of 4.
                        int n = 0, k = 0;
                        for (int y = by * bh; y < std::min(by * bh + bh, h); ++y)
                            for (int x = 2 * bx; x < std::min(2 * bx + 2, w); ++x) {
                                ++n;
                                k += covered(x, y) ? 1 : 0;
                            }
                        // n is 1, 2 or 4, so 4 * k / n is a whole number of quarters: one covered
                        // pixel of two gives row 2.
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
            // An empty string means no byte differs; otherwise the message gives the offset and
            // both values.
            ASSERT_EQ(FirstDifference(frame.bytes, expected), "");
        }
    }
}

// Arbitrary overlays (random alpha and colour, premultiplied) against a
// floating-point model of the blend, within one step of rounding.
struct ModelFrame {
    // What one overlay pixel adds to the frame, already multiplied by its alpha. Contributions can
    // therefore be summed and averaged directly.
    double y = 0, u = 0, v = 0;
};

class BlendModel : public ::testing::TestWithParam<PixelFormat> {};

// Here alpha is partial, so rounding matters and an exact table would not do. The model is
// computed per sample from the frame's bytes as they were before the blend.
TEST_P(BlendModel, MatchesTheFloatingPointBlendWithinOne) {
    const PixelFormat format = GetParam();
    // A fixed seed makes a failure repeatable.
    std::mt19937 random(1234);
    auto byte = [&] { return static_cast<int>(random() % 256); };
    // One height on each side of the switch in luma weights at 720. The odd 27 also leaves a last
    // chroma row with one line of pixels.
    for (const int h : {27, 720}) {
        SCOPED_TRACE("height " + std::to_string(h));
        const int w = 53;
        const int rowBytes = format == PixelFormat::Rgb32  ? 4 * w
                             : format == PixelFormat::Yuy2 ? 4 * ((w + 1) / 2)
                                                           : w;
        TestFrame frame(format, w, h, rowBytes + 6, false);
        // Padding is randomised as well and compared with `before` at the end.
        for (auto& b : frame.bytes) b = static_cast<std::uint8_t>(byte());
        const std::vector<std::uint8_t> before = frame.bytes;

        // Clipped on the left and short of the other edges: columns 0 to 50 of 53 are covered, and
        // rows 5 to h - 5. The odd top row makes the first 4:2:0 blocks only half covered.
        Overlay overlay{-3, 5, w + 1, h - 9, {}};
        for (int i = 0; i < overlay.width * overlay.height; ++i) {
            // A third transparent, a third opaque, the rest in between.
            const int kind = byte() % 3;
            const int a = kind == 0 ? 0 : kind == 1 ? 255 : byte();
            // Scaling by a / 255 keeps each colour at or below alpha, as premultiplied pixels
            // require. Alpha 0 gives an all-zero pixel.
            overlay.pixels.push_back(Bgra(byte() * a / 255, byte() * a / 255, byte() * a / 255, a));
        }
        BlendOverlay(overlay, frame.bytes.data(), frame.layout);

        // Outside the overlay the pixel is 0, the same as a transparent one, so the checks below
        // need no separate case for uncovered samples.
        auto px = [&](int x, int y) -> std::uint32_t {
            if (x < overlay.left || x >= overlay.left + overlay.width || y < overlay.top ||
                y >= overlay.top + overlay.height)
                return 0;
            return overlay.pixels[static_cast<std::size_t>((y - overlay.top) * overlay.width +
                                                           (x - overlay.left))];
        };
        auto ch = [](std::uint32_t p, int c) { return static_cast<double>((p >> (8 * c)) & 0xFF); };
        // Red and blue weights of BT.601 below 720 lines and of BT.709 from there on. Green is
        // what remains up to 1.
        const double kr = h < 720 ? 0.299 : 0.2126;
        const double kb = h < 720 ? 0.114 : 0.0722;
        // The offsets 16 and 128 are scaled by alpha because the colours already are. Opaque white
        // gives 16 + 219 = 235 for luma and 128 for both chroma values; a transparent pixel gives
        // 0 for all three.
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
                // The share of the old sample that stays: 1 under a transparent pixel, 0 under an
                // opaque one.
                const double keep = (255 - ch(p, 3)) / 255.0;
                if (format == PixelFormat::Rgb32) {
                    for (int c = 0; c < 4; ++c) {
                        // RGB32 blends its alpha byte by the same rule as the colours. The plus
                        // sign in the message prints the byte as a number, not as a character.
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
                    // Sums over the block's pixels inside the frame. Dividing by n rather than by
                    // the full block size keeps edge blocks from being darkened or weakened by
                    // pixels that do not exist.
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
                    // One opaque pixel of four gives a mean alpha of 63.75 and keeps 0.75 of the
                    // old chroma. With the mean rounded to 64 the share is 191 / 255, slightly
                    // less.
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

// Names each test instance after its format. GoogleTest accepts only letters, digits and
// underscores here, and the names must differ from each other.
std::string FormatName(const ::testing::TestParamInfo<PixelFormat>& info) {
    return NameOf(info.param);
}

// Without these two lines the TEST_P bodies would have no parameters to run with. A format added
// to kAllFormats is picked up by both suites.
INSTANTIATE_TEST_SUITE_P(Formats, BlendGeometry, ::testing::ValuesIn(kAllFormats), FormatName);
INSTANTIATE_TEST_SUITE_P(Formats, BlendModel, ::testing::ValuesIn(kAllFormats), FormatName);

}  // namespace
}  // namespace frames
