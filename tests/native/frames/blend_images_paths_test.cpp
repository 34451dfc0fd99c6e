// Every vector path of blending coverage images against the portable loop,
// byte for byte: widths around the vector widths, images crossing each edge of
// the frame at odd and even places, several overlapping.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "frames/coverage_image.h"
#include "frames/frame_planes.h"
#include "frames/image_rows.h"
#include "tests/native/frames/coverage_images.h"
#include "tests/native/frames/pixel_formats.h"
#include "tests/native/frames/simd_levels.h"

namespace {

using frames::CoverageImage;
using frames::FrameLayout;
using frames::PixelFormat;
using frames::SimdLevel;
using frames::test_support::kAllFormats;
using frames::test_support::NameOf;
using frames::test_support::OwnedImage;
using frames::test_support::RandomImage;
using frames::test_support::ScopedSimdLevel;
using frames::test_support::VectorLevels;

FrameLayout LayoutOf(PixelFormat format, int w, int h, int padding, bool bottomUp) {
    const int rowBytes = format == PixelFormat::Rgb32  ? 4 * w
                         : format == PixelFormat::Yuy2 ? 4 * ((w + 1) / 2)
                                                       : w;
    // Even strides, so the planar chroma stride is half of it.
    return {format, w, h, (rowBytes + padding + 1) / 2 * 2,
            bottomUp && format == PixelFormat::Rgb32};
}

// Rectangles of images over a w x h frame: edges inside, on and past each
// side of the frame, at random odd and even places.
struct Rect {
    int left, top, width, height;
};

Rect RandomRect(int w, int h, std::mt19937& random) {
    auto coordinate = [&](int size) { return static_cast<int>(random() % (size + 8)) - 4; };
    const int x0 = coordinate(w), x1 = coordinate(w), y0 = coordinate(h), y1 = coordinate(h);
    const int left = std::min(x0, x1), top = std::min(y0, y1);
    return {left, top, std::max(x0, x1) - left + 1, std::max(y0, y1) - top + 1};
}

class BlendImagesPaths : public ::testing::TestWithParam<PixelFormat> {};

TEST_P(BlendImagesPaths, EveryPathBlendsAsThePortableLoop) {
    const PixelFormat format = GetParam();
    std::mt19937 random(static_cast<unsigned>(format) + 41);
    int cases = 0, changing = 0;
    for (int w = 1; w <= 130; w += w < 40 ? 1 : 3) {
        for (const int h : {1, 2, 3, 6, 7}) {
            const FrameLayout layout = LayoutOf(format, w, h, 6, h % 2 == 1);
            std::vector<std::uint8_t> frame(frames::FrameByteSize(layout));
            for (int round = 0; round < 3; ++round) {
                SCOPED_TRACE(std::string(NameOf(format)) + " " + std::to_string(w) + "x" +
                             std::to_string(h) + ", round " + std::to_string(round));
                // One to four images: a whole-frame one first (opaque, so the
                // full-coverage stores run), then random ones over it.
                std::vector<OwnedImage> owned;
                const int count = 1 + static_cast<int>(random() % 4);
                for (int i = 0; i < count; ++i) {
                    const Rect r = i == 0 ? Rect{-1, -1, w + 2, h + 2} : RandomRect(w, h, random);
                    owned.push_back(RandomImage(r.left, r.top, r.width, r.height,
                                                static_cast<int>(random() % 5), random, 70));
                    const unsigned kind = random() % 3;
                    owned.back().image.a = kind == 0   ? 255
                                           : kind == 1 ? static_cast<std::uint8_t>(random() & 0xFF)
                                                       : 1;
                }
                std::vector<CoverageImage> images;
                for (const OwnedImage& o : owned) images.push_back(o.image);
                for (auto& b : frame) b = static_cast<std::uint8_t>(random() & 0xFF);
                std::vector<std::uint8_t> expected = frame;
                {
                    const ScopedSimdLevel portable(SimdLevel::Portable);
                    frames::BlendImages(images, expected.data(), layout);
                }
                ++cases;
                changing += expected != frame ? 1 : 0;
                for (const SimdLevel level : VectorLevels()) {
                    SCOPED_TRACE(frames::NameOf(level));
                    const ScopedSimdLevel used(level);
                    std::vector<std::uint8_t> actual = frame;
                    frames::BlendImages(images, actual.data(), layout);
                    ASSERT_EQ(actual, expected);
                }
            }
        }
    }
    // A case whose images change nothing compares nothing.
    EXPECT_GT(changing, cases * 3 / 4);
}

// The vector loops premultiply a colour with one rounding multiply by the
// channel's scale; it must give round(A * c / 255) for every alpha and byte.
TEST(BlendImagesScales, EveryByteScalePremultipliesExactly) {
    for (unsigned c = 0; c < 256; ++c) {
        const unsigned k = frames::image_rows::ByteScale(static_cast<std::uint8_t>(c));
        ASSERT_LT(k, 32768u);
        for (unsigned a = 0; a < 256; ++a)
            ASSERT_EQ((a * k + 16384) >> 15, (2 * a * c + 255) / 510)
                << "byte " << c << " alpha " << a;
    }
}

std::string FormatName(const ::testing::TestParamInfo<PixelFormat>& info) {
    return NameOf(info.param);
}

INSTANTIATE_TEST_SUITE_P(Formats, BlendImagesPaths, ::testing::ValuesIn(kAllFormats), FormatName);

}  // namespace
