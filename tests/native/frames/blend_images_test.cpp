// Coverage images against the overlays they stand for, known results, and
// images with nothing to paint.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "frames/blend.h"
#include "frames/coverage_image.h"
#include "tests/native/frames/blend_frame.h"
#include "tests/native/frames/coverage_images.h"
#include "tests/native/frames/pixel_formats.h"

namespace frames {
namespace {

using namespace test_support;

// Runs BlendImages over test frames and judges the bytes it leaves in three ways. Random images
// are compared with what BlendOverlay writes for the same picture, under a tolerance worked out
// per byte from the alphas. Hand-computed samples pin uniform colours and the painting order, and
// images that should paint nothing must leave the frame's canary bytes intact. TestFrame holds
// buffer and layout together and turns pixel and block positions into byte indices, so one test
// body serves several formats. The random engine is seeded from the format and drawn from in loop
// order, so adding a shape or rectangle changes the data of later cases.
int RowBytesOf(PixelFormat format, int w) {
    // Yuy2 stores two pixels in four bytes, so an odd width takes a whole last pair: 37 pixels
    // need 4 * 19 = 76 bytes. The last branch counts one luma byte per pixel.
    return format == PixelFormat::Rgb32  ? 4 * w
           : format == PixelFormat::Yuy2 ? 4 * ((w + 1) / 2)
                                         : w;
}

struct ShapeRow {
    const char* name;
    int width, height;
    bool bottomUp;
};

// Odd sizes leave chroma blocks cut off at the right and bottom edges, and 720 lines is the height
// at which the colour matrix changes to BT.709. The bottom-up shape runs for RGB32 alone.
const ShapeRow kShapes[] = {
    {"37x9 (odd)", 37, 9, false},        {"36x8 (even)", 36, 8, false},
    {"130x7 (wide)", 130, 7, false},     {"37x9 bottom-up", 37, 9, true},
    {"21x720 (BT.709)", 21, 720, false},
};

// Image rectangles against a w x h frame.
struct RectRow {
    const char* name;
    long long left, top, width, height;
};

// The subtractions need a frame wider than 8 and higher than 4, which the smallest sides in
// kShapes, 21 and 7, satisfy. For 37x9 the odd-corner rectangle covers columns 3 to 33 and rows 1
// to 7. The one left of the frame ends at column -1, just short of it, and the far one still fits
// in an int after its width and height are added.
std::vector<RectRow> RectsFor(int w, int h) {
    return {
        {"inside, odd corner", 3, 1, w - 6, h - 2},
        {"inside, even corner", 4, 2, w - 8, h - 4},
        {"one pixel", w / 2, h / 2, 1, 1},
        {"past the left and top edges", -5, -3, w / 2 + 5, h / 2 + 4},
        {"past the right and bottom edges", w / 2 + 1, h / 2 + 1, w, h},
        {"over the whole frame", -2, -1, w + 9, h + 3},
        {"the last column", w - 1, 0, 1, h},
        {"the last row", 0, h - 1, w, 1},
        {"left of the frame", -20, 0, 20, h},
        {"far away", -2000000000LL, 2000000000LL, 40, 40},
    };
}

// One image alone gives BlendOverlay's bytes for the overlay it stands for:
// RGB32 exactly; YUV within one, and exactly for pixels and blocks fully
// covered by an opaque image or not covered at all; padding untouched.
class BlendImagesOverlay : public ::testing::TestWithParam<PixelFormat> {};

// Both functions start from the same random bytes, so a difference can come only from the
// blending. mayDiffer then decides, byte by byte, whether a difference of one is accepted.
TEST_P(BlendImagesOverlay, OneImageBlendsAsItsOverlay) {
    const PixelFormat format = GetParam();
    std::mt19937 random(static_cast<unsigned>(format) + 7);
    // changed counts bytes the images altered, and near counts bytes that differ from the
    // overlay's result; both add up over all shapes, rectangles and opacities of a format.
    int changed = 0, near = 0;
    for (const ShapeRow& shape : kShapes) {
        if (shape.bottomUp && format != PixelFormat::Rgb32) continue;
        const int w = shape.width, h = shape.height;
        for (const RectRow& rect : RectsFor(w, h)) {
            for (const int alpha : {255, 200, 1}) {
                SCOPED_TRACE(std::string(NameOf(format)) + " " + shape.name + ", " + rect.name +
                             ", opacity " + std::to_string(alpha));
                TestFrame frame(format, w, h, RowBytesOf(format, w) + 6, shape.bottomUp);
                for (auto& b : frame.bytes) b = static_cast<std::uint8_t>(random() & 0xFF);
                const std::vector<std::uint8_t> before = frame.bytes;
                OwnedImage image =
                    RandomImage(static_cast<int>(rect.left), static_cast<int>(rect.top),
                                static_cast<int>(rect.width), static_cast<int>(rect.height),
                                static_cast<int>(random() % 3), random);
                // The opacity is set after the coverage is drawn, so it has no effect on the
                // random sequence.
                image.image.a = static_cast<std::uint8_t>(alpha);

                std::vector<std::uint8_t> expected = before;
                BlendOverlay(OverlayOf(image.image), expected.data(), frame.layout);
                BlendImages({&image.image, 1}, frame.bytes.data(), frame.layout);

                // Bytes where one step of rounding may part the two: luma of
                // pixels, chroma of blocks, partly covered.
                std::vector<bool> mayDiffer(before.size(), false);
                // Gives the image's alpha at a frame position, and 0 outside its rectangle. The
                // coverage index is relative to the image: with left = -5, frame column 0 reads
                // image column 5. The bounds test must come first, or the index would leave the
                // buffer.
                auto alphaAt = [&](int x, int y) {
                    const CoverageImage& im = image.image;
                    if (x < im.left || x >= im.left + im.width || y < im.top ||
                        y >= im.top + im.height)
                        return 0;
                    return AlphaOf(im, im.coverage[(y - im.top) * im.stride + (x - im.left)]);
                };
                // For RGB32 nothing is marked, so each of its bytes must match exactly.
                if (IsYuv(format)) {
                    for (int y = 0; y < h; ++y)
                        for (int x = 0; x < w; ++x) {
                            const int a = alphaAt(x, y);
                            // At alpha 0 the luma stays as it was and at 255 it is replaced, so
                            // neither end leaves room for a rounding difference.
                            if (a != 0 && a != 255) mayDiffer[frame.Luma(x, y)] = true;
                        }
                    const int bh = frame.ChromaBlockHeight();
                    for (int by = 0; by < frame.ChromaBlockRows(); ++by)
                        for (int bx = 0; bx < (w + 1) / 2; ++bx) {
                            // n counts the block's pixels that lie in the frame. At width 37 the
                            // last block has only column 36, so with two rows n is 2 and not 4.
                            int n = 0, sum = 0;
                            for (int y = by * bh; y < std::min(by * bh + bh, h); ++y)
                                for (int x = 2 * bx; x < std::min(2 * bx + 2, w); ++x) {
                                    ++n;
                                    sum += alphaAt(x, y);
                                }
                            // The sum is 0 only if no pixel is covered, and 255 * n only if all
                            // are opaque. Alphas 255, 255, 255 and 200 give 965 of 1020, so that
                            // block's two chroma samples may differ by one.
                            if (sum == 0 || sum == 255 * n) continue;
                            mayDiffer[frame.Chroma(bx, by, false)] = true;
                            mayDiffer[frame.Chroma(bx, by, true)] = true;
                        }
                }
                // Walks the whole buffer and not just the pixels. Row padding is never marked in
                // mayDiffer, so a stray write there fails the test.
                for (std::size_t i = 0; i < before.size(); ++i) {
                    const int got = frame.bytes[i], want = expected[i];
                    changed += got != before[i] ? 1 : 0;
                    near += got != want ? 1 : 0;
                    ASSERT_LE(std::abs(got - want), mayDiffer[i] ? 1 : 0)
                        << "byte " << i << ": " << got << ", the overlay gives " << want;
                }
            }
        }
    }
    // Some rectangles lie wholly outside the frame and change nothing; this bound makes sure that
    // the others did paint, since two functions that both did nothing would agree as well.
    EXPECT_GT(changed, 10000);
    if (format == PixelFormat::Rgb32) {
        EXPECT_EQ(near, 0);
    }
}

// Known results: opaque colours as BlendOverlay's known samples, half
// coverage, opacity times coverage, and images painted in order.
struct KnownRow {
    const char* name;
    int height;         // under 720: BT.601
    int coverage;       // of every pixel of image 1 (the whole frame)
    std::uint32_t rgb;  // image 1's colour, 0xRRGGBB
    int alpha;
    bool second;     // image 2 (opaque blue over columns 4..7) after it
    int y, u, v;     // expected at column 0 (and its block)
    int y4, u4, v4;  // and at column 4
};

// Frame: Y 50, U 16, V 240.
const KnownRow kKnownRows[] = {
    {"red 601", 8, 255, 0xFF0000, 255, false, 81, 90, 240, 81, 90, 240},
    {"red 709", 720, 255, 0xFF0000, 255, false, 63, 102, 240, 63, 102, 240},
    {"white 601", 8, 255, 0xFFFFFF, 255, false, 235, 128, 128, 235, 128, 128},
    // A = 128: Y (128 * 30198 + 2^14) >> 15 = 118, + round(50 * 127 / 255) = 25;
    // U (4 * 128 * 4112 + 2^14) >> 15 = 64, + round(16 * 127 / 255) = 8 (as
    // BlendOverlay's 50% grey).
    {"white, half covered", 8, 128, 0xFFFFFF, 255, false, 143, 72, 184, 143, 72, 184},
    // Coverage 255 at opacity 128 is the same alpha.
    {"white, half opaque", 8, 255, 0xFFFFFF, 128, false, 143, 72, 184, 143, 72, 184},
    {"nothing covered", 8, 0, 0xFFFFFF, 255, false, 50, 16, 240, 50, 16, 240},
    {"blue over red", 8, 255, 0xFF0000, 255, true, 81, 90, 240, 41, 240, 110},
    // Y (128 * 10409 + 2^14) >> 15 = 41, + 25.
    {"blue over half red", 8, 128, 0xFF0000, 255, true, 66, 53, 240, 41, 240, 110},
};

class BlendImagesKnown : public ::testing::TestWithParam<PixelFormat> {};

TEST_P(BlendImagesKnown, KnownColoursGiveKnownSamples) {
    const PixelFormat format = GetParam();
    for (const KnownRow& row : kKnownRows) {
        SCOPED_TRACE(row.name);
        constexpr int kWidth = 40;
        TestFrame frame(format, kWidth, row.height, RowBytesOf(format, kWidth) + 4, false);
        frame.Fill(0, 50, 16, 240);
        std::vector<std::uint8_t> first(static_cast<std::size_t>(kWidth) * row.height,
                                        static_cast<std::uint8_t>(row.coverage));
        // Four bytes for each row, as the second image is four columns wide with a stride of 4.
        // Starting at column 4, it fills chroma blocks 2 and 3 completely, so their chroma has no
        // part of image 1.
        std::vector<std::uint8_t> second(4 * static_cast<std::size_t>(row.height), 255);
        // The images point into first and second, which must stay alive and keep their size until
        // BlendImages returns. The colour bytes are given as red, green, blue, so 0xFF0000 becomes
        // 255, 0, 0.
        const CoverageImage images[] = {
            {0, 0, kWidth, row.height, kWidth, first.data(),
             static_cast<std::uint8_t>(row.rgb >> 16), static_cast<std::uint8_t>(row.rgb >> 8),
             static_cast<std::uint8_t>(row.rgb), static_cast<std::uint8_t>(row.alpha)},
            {4, 0, 4, row.height, 4, second.data(), 0, 0, 255, 255},
        };
        // Both images are always built and the count picks how many are used. With one image,
        // column 4 must show the same colour as column 0.
        BlendImages({images, row.second ? 2u : 1u}, frame.bytes.data(), frame.layout);
        // The last row checks the end of the chroma plane too: row 7 belongs to block row 3 where
        // blocks are two lines high, and to row 7 where they are one.
        for (const int y : {0, row.height - 1}) {
            const int by = y / frame.ChromaBlockHeight();
            EXPECT_EQ(frame.At(frame.Luma(0, y)), row.y);
            EXPECT_EQ(frame.At(frame.Chroma(0, by, false)), row.u);
            EXPECT_EQ(frame.At(frame.Chroma(0, by, true)), row.v);
            EXPECT_EQ(frame.At(frame.Luma(4, y)), row.y4);
            // Column 4 lies in chroma block 4 / 2 = 2.
            EXPECT_EQ(frame.At(frame.Chroma(2, by, false)), row.u4);
            EXPECT_EQ(frame.At(frame.Chroma(2, by, true)), row.v4);
        }
    }
}

TEST(BlendImagesRgb32, ImagesPaintInOrder) {
    TestFrame frame(PixelFormat::Rgb32, 9, 3, 40, true);
    frame.Fill(Bgra(200, 100, 50, 40), 0, 0, 0);
    // The second image covers columns 3 to 5 but keeps a stride of 9, so its three rows start at
    // coverage bytes 0, 9 and 18.
    const std::vector<std::uint8_t> full(27, 255), half(27, 128);
    const CoverageImage images[] = {
        {0, 0, 9, 3, 9, full.data(), 30, 20, 10, 255},     // opaque
        {3, 0, 3, 3, 9, half.data(), 250, 250, 250, 255},  // alpha 128 over it
    };
    BlendImages(images, frame.bytes.data(), frame.layout);
    for (int y = 0; y < 3; ++y) {
        // B: 10, then round(128 * 250 / 255) + round(10 * 127 / 255) = 125 + 5.
        EXPECT_EQ(frame.At(frame.Rgb(0, y, 0)), 10);
        EXPECT_EQ(frame.At(frame.Rgb(0, y, 2)), 30);
        EXPECT_EQ(frame.At(frame.Rgb(0, y, 3)), 255);
        // Painted the other way round, the opaque image would hide the second one and this would
        // be 10.
        EXPECT_EQ(frame.At(frame.Rgb(4, y, 0)), 130);
        EXPECT_EQ(frame.At(frame.Rgb(4, y, 2)), 125 + 15);
        // Alpha composites as well: 128 + round(255 * 127 / 255) = 255.
        EXPECT_EQ(frame.At(frame.Rgb(4, y, 3)), 255);
        // Column 6 is the first one past the second image, so it keeps the opaque colour.
        EXPECT_EQ(frame.At(frame.Rgb(6, y, 0)), 10);
    }
}

TEST(BlendImages, NothingToPaint) {
    // 64 bytes hold the largest image below, 8 rows with a stride of 8, so a wrongly painted row
    // shows up as changed canary bytes and not as a read past the buffer.
    const std::vector<std::uint8_t> coverage(64, 255);
    const std::uint8_t* c = coverage.data();
    struct Row {
        const char* name;
        CoverageImage image;
    } rows[] = {
        {"no pixels", {0, 0, 0, 0, 0, nullptr, 1, 2, 3, 255}},
        {"zero width", {1, 1, 0, 4, 4, c, 1, 2, 3, 255}},
        {"negative height", {1, 1, 4, -4, 4, c, 1, 2, 3, 255}},
        {"transparent", {1, 1, 4, 4, 4, c, 1, 2, 3, 0}},
        {"no coverage", {1, 1, 4, 4, 4, nullptr, 1, 2, 3, 255}},
        {"stride under the width", {1, 1, 4, 4, 3, c, 1, 2, 3, 255}},
        {"right of the frame", {8, 0, 4, 4, 4, c, 1, 2, 3, 255}},
        {"below the frame", {0, 8, 4, 4, 4, c, 1, 2, 3, 255}},
        {"left of the frame", {-4, 0, 4, 4, 4, c, 1, 2, 3, 255}},
        {"far outside", {INT_MAX - 2, INT_MAX - 2, 8, 8, 8, c, 1, 2, 3, 255}},
        {"far before", {INT_MIN, INT_MIN, 8, 8, 8, c, 1, 2, 3, 255}},
    };
    for (const PixelFormat format : kAllFormats) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(NameOf(format)) + ": " + row.name);
            TestFrame frame(format, 8, 8, RowBytesOf(format, 8), false);
            BlendImages({&row.image, 1}, frame.bytes.data(), frame.layout);
            EXPECT_EQ(frame.bytes, std::vector<std::uint8_t>(frame.bytes.size(), kCanary));
        }
        // No images, and a frame of no pixels.
        TestFrame frame(format, 8, 8, RowBytesOf(format, 8), false);
        // Both calls use the same frame, and one comparison after them covers both.
        BlendImages({}, frame.bytes.data(), frame.layout);
        const FrameLayout none{format, 0, 8, 32, false};
        BlendImages({&rows[1].image, 1}, frame.bytes.data(), none);
        EXPECT_EQ(frame.bytes, std::vector<std::uint8_t>(frame.bytes.size(), kCanary));
    }
}

// Names each instance after its format; googletest accepts only letters, digits and underscores
// here, and the names must be unique.
std::string FormatName(const ::testing::TestParamInfo<PixelFormat>& info) {
    return NameOf(info.param);
}

INSTANTIATE_TEST_SUITE_P(Formats, BlendImagesOverlay, ::testing::ValuesIn(kAllFormats), FormatName);
// The known rows hold Y, U and V samples, so this suite runs on the YUV formats only.
INSTANTIATE_TEST_SUITE_P(Formats, BlendImagesKnown, ::testing::ValuesIn(kYuvFormats), FormatName);

}  // namespace
}  // namespace frames
