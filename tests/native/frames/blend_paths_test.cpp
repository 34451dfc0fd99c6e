// Every vector path of blending against the portable loop, byte for byte, on
// sizes around the vector widths and overlays touching and crossing the edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "frames/blend.h"
#include "frames/frame_planes.h"
#include "tests/native/frames/pixel_formats.h"
#include "tests/native/frames/simd_levels.h"

namespace {

using frames::FrameLayout;
using frames::Overlay;
using frames::PixelFormat;
using frames::SimdLevel;
using frames::test_support::kAllFormats;
using frames::test_support::NameOf;
using frames::test_support::ScopedSimdLevel;
using frames::test_support::VectorLevels;

// Blends one prepared overlay into copies of the same random frame, first with the portable loop
// and then at each level from VectorLevels, and requires identical buffers. Sizes, rectangles and
// pixel runs are chosen so that both whole vector steps and leftovers occur. The level is switched
// by scoped objects around BlendInto, while the overlay is prepared once beforehand and shared, so
// the comparison is about BlendInto alone. Seeding from the format makes a failure repeatable.
constexpr int kWidths[] = {1, 2, 3, 15, 16, 17, 31, 32, 33, 63, 65, 130};
constexpr int kHeights[] = {1, 2, 3, 7};

// Overlay rectangles relative to a w x h frame.
struct RectRow {
    const char* name;
    int left, top, width, height;
};

// std::max keeps the inner rectangle at least one pixel in size. On a frame one pixel wide or high
// it starts at 1, outside the frame, and changes nothing. The left and top crossing ends at column
// w / 2: for w = 17 it spans columns -5 to 8.
std::vector<RectRow> RectsFor(int w, int h) {
    return {
        {"the whole frame", 0, 0, w, h},
        {"past every edge", -3, -2, w + 6, h + 5},
        {"touching the right and bottom edges", w / 3, h / 3, w - w / 3, h - h / 3},
        {"crossing the right and bottom edges", w / 2, h / 2, w, h},
        {"crossing the left and top edges", -5, -1, w / 2 + 6, h / 2 + 2},
        {"inside, odd corners", 1, 1, std::max(1, w - 2), std::max(1, h - 2)},
        {"the last pixel", w - 1, h - 1, 1, 1},
    };
}

// Stretches of transparent, opaque and part-covered pixels of random lengths
// (so the vector loops' opaque and transparent shortcuts and their general
// case all run), and a few over-bright ones (colour above alpha, down to
// none), which saturate.
Overlay RandomOverlay(const RectRow& rect, std::mt19937& random) {
    Overlay o{rect.left, rect.top, rect.width, rect.height, {}};
    o.pixels.resize(static_cast<std::size_t>(rect.width) * static_cast<std::size_t>(rect.height));
    auto byte = [&] { return static_cast<std::uint32_t>(random() & 0xFF); };
    std::size_t i = 0;
    while (i < o.pixels.size()) {
        // Runs are 1 to 40 pixels long, cut at the end of the list. They go on across row ends, so
        // changes of kind fall at varying columns.
        const std::size_t run = std::min<std::size_t>(1 + random() % 40, o.pixels.size() - i);
        const unsigned kind = random() % 9;
        // The inner loop advances i itself, which is what moves the outer loop on.
        for (std::size_t end = i + run; i < end; ++i) {
            std::uint32_t a = 0, b = 0, g = 0, r = 0;
            if (kind < 2) {
                // transparent
            } else if (kind < 4) {
                a = 255, b = byte(), g = byte(), r = byte();
            } else if (kind < 7) {
                a = byte();
                // Premultiplying rounds down and so never exceeds alpha: byte 200 at alpha 128
                // gives 25600 / 255 = 100.
                b = byte() * a / 255, g = byte() * a / 255, r = byte() * a / 255;
            } else if (kind < 8) {
                a = byte() / 2, b = byte(), g = byte(), r = byte();
            } else {
                // Alpha stays 0 while the colour does not, so a shortcut that tested alpha alone
                // would treat these pixels as transparent.
                b = byte(), g = byte(), r = byte();
            }
            // Blue is the lowest byte and alpha the highest; the shifts bind tighter than the ors.
            o.pixels[i] = b | g << 8 | r << 16 | a << 24;
        }
    }
    return o;
}

// Rounds the stride up to even: 17 luma bytes and 6 of padding make 23, which becomes 24. A
// bottomUp request is dropped for formats other than RGB32.
FrameLayout LayoutOf(PixelFormat format, int w, int h, int padding, bool bottomUp) {
    const int rowBytes = format == PixelFormat::Rgb32  ? 4 * w
                         : format == PixelFormat::Yuy2 ? 4 * ((w + 1) / 2)
                                                       : w;
    // Even strides, so the planar chroma stride is half of it.
    return {format, w, h, (rowBytes + padding + 1) / 2 * 2,
            bottomUp && format == PixelFormat::Rgb32};
}

class BlendPaths : public ::testing::TestWithParam<PixelFormat> {};

TEST_P(BlendPaths, EveryPathBlendsAsThePortableLoop) {
    const PixelFormat format = GetParam();
    std::mt19937 random(static_cast<unsigned>(format) + 99);
    int cases = 0, changing = 0;
    for (const int w : kWidths) {
        for (const int h : kHeights) {
            // Heights 1, 3 and 7 ask for a bottom-up frame and height 2 for a top-down one.
            const FrameLayout layout = LayoutOf(format, w, h, 6, h % 2 == 1);
            std::vector<std::uint8_t> frame(frames::FrameByteSize(layout));
            for (const RectRow& rect : RectsFor(w, h)) {
                SCOPED_TRACE(std::string(NameOf(format)) + " " + std::to_string(w) + "x" +
                             std::to_string(h) + ", " + rect.name);
                const Overlay overlay = RandomOverlay(rect, random);
                for (auto& b : frame) b = static_cast<std::uint8_t>(random() & 0xFF);
                const frames::PreparedOverlay prepared(overlay, layout);
                std::vector<std::uint8_t> expected = frame;
                {
                    // The inner block ends the portable level before the vector levels are set.
                    const ScopedSimdLevel portable(SimdLevel::Portable);
                    prepared.BlendInto(expected.data());
                }
                // 12 widths, 4 heights and 7 rectangles make 336 cases, so more than 252 of them
                // must change the frame.
                ++cases;
                changing += expected != frame ? 1 : 0;
                for (const SimdLevel level : VectorLevels()) {
                    SCOPED_TRACE(frames::NameOf(level));
                    const ScopedSimdLevel used(level);
                    // Each level starts from the untouched frame; blending into an earlier result
                    // would apply the overlay twice.
                    std::vector<std::uint8_t> actual = frame;
                    prepared.BlendInto(actual.data());
                    // Compares the whole buffer, so row padding must match too.
                    ASSERT_EQ(actual, expected);
                }
            }
        }
    }
    // A case whose overlay changes nothing compares nothing.
    EXPECT_GT(changing, cases * 3 / 4);
}

std::string FormatName(const ::testing::TestParamInfo<PixelFormat>& info) {
    return NameOf(info.param);
}

INSTANTIATE_TEST_SUITE_P(Formats, BlendPaths, ::testing::ValuesIn(kAllFormats), FormatName);

}  // namespace
