// Every vector path of the conversion to RGB32 against the portable loop, byte
// for byte, on sizes around the vector widths, padded strides and both row
// orders of the target.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "frames/convert.h"
#include "frames/frame_planes.h"
#include "tests/native/frames/pixel_formats.h"
#include "tests/native/frames/simd_levels.h"

namespace {

using frames::FrameLayout;
using frames::PixelFormat;
using frames::SimdLevel;
using frames::test_support::kYuvFormats;
using frames::test_support::NameOf;
using frames::test_support::ScopedSimdLevel;
using frames::test_support::VectorLevels;

constexpr int kWidths[] = {1, 2, 3, 15, 16, 17, 31, 32, 33, 47, 63, 64, 65, 97};
constexpr int kHeights[] = {1, 2, 3, 5};

struct TargetRow {
    const char* name;
    int widthLess;  // the target narrower than the source by this much
    int padding;    // bytes past each row
    bool bottomUp;
};
constexpr TargetRow kTargets[] = {
    {"bottom-up", 0, 0, true},
    {"top-down, padded", 0, 12, false},
    {"narrower, bottom-up, padded", 1, 4, true},
};

class ConvertPaths : public ::testing::TestWithParam<PixelFormat> {};

TEST_P(ConvertPaths, EveryPathConvertsAsThePortableLoop) {
    const PixelFormat format = GetParam();
    std::mt19937 random(static_cast<unsigned>(format) + 7);
    for (const int w : kWidths) {
        for (const int h : kHeights) {
            // Padded source rows (even, so the planar chroma stride is half of it);
            // every sample value, the out-of-range ones too.
            const int rowBytes = format == PixelFormat::Yuy2 ? 4 * ((w + 1) / 2) : w;
            const FrameLayout from{format, w, h, (rowBytes + 7) / 2 * 2, false};
            std::vector<std::uint8_t> source(frames::FrameByteSize(from));
            for (auto& b : source) b = static_cast<std::uint8_t>(random() & 0xFF);
            for (const TargetRow& target : kTargets) {
                const int tw = w > target.widthLess ? w - target.widthLess : w;
                SCOPED_TRACE(std::string(NameOf(format)) + " " + std::to_string(w) + "x" +
                             std::to_string(h) + " into " + target.name);
                const FrameLayout to{PixelFormat::Rgb32, tw, h, 4 * tw + target.padding,
                                     target.bottomUp};
                // Canaries, so that a byte written past a row shows.
                const std::vector<std::uint8_t> blank(frames::FrameByteSize(to), 0xA5);
                std::vector<std::uint8_t> expected = blank;
                {
                    const ScopedSimdLevel portable(SimdLevel::Portable);
                    frames::ConvertToRgb32(source.data(), from, expected.data(), to);
                }
                ASSERT_NE(expected, blank);
                for (const SimdLevel level : VectorLevels()) {
                    SCOPED_TRACE(frames::NameOf(level));
                    const ScopedSimdLevel used(level);
                    std::vector<std::uint8_t> actual = blank;
                    frames::ConvertToRgb32(source.data(), from, actual.data(), to);
                    ASSERT_EQ(actual, expected);
                }
            }
        }
    }
}

std::string FormatName(const ::testing::TestParamInfo<PixelFormat>& info) {
    return NameOf(info.param);
}

INSTANTIATE_TEST_SUITE_P(Formats, ConvertPaths, ::testing::ValuesIn(kYuvFormats), FormatName);

}  // namespace
