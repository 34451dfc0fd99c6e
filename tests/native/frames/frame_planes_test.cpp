/*
 * Checks where each plane of a frame lies, how large the frame is and which address a picture row
 * has, against figures worked out by hand. The first test walks a table of layouts with padding
 * and odd sizes; the second compares row pointers for both row orders.
 */
#include "frames/frame_planes.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

namespace {

using frames::FrameLayout;
using frames::GeometryOf;
using frames::PixelFormat;
using frames::PlaneGeometry;

// One layout and the geometry it should give. Entries of planes past planeCount are zero and are
// not compared.
struct Row {
    const char* name;
    FrameLayout layout;
    int planeCount;
    PlaneGeometry planes[3];
    std::size_t size;
};

// Offsets as DirectShow lays the planes out: chroma right after luma, half the
// stride, (height + 1) / 2 rows.
const Row kRows[] = {
    {"RGB32 padded", {PixelFormat::Rgb32, 5, 3, 24, true}, 1, {{0, 24, 20, 3}}, 72},
    {"YUY2 odd width", {PixelFormat::Yuy2, 5, 3, 12, false}, 1, {{0, 12, 12, 3}}, 36},
    {"NV12 odd height", {PixelFormat::Nv12, 6, 5, 8, false}, 2, {{0, 8, 6, 5}, {40, 8, 6, 3}}, 64},
    // 642 x 4 as the splitter delivers it for an odd chroma width: stride 644.
    {"I420 stride rounded",
     {PixelFormat::I420, 642, 4, 644, false},
     3,
     {{0, 644, 642, 4}, {2576, 322, 321, 2}, {2576 + 644, 322, 321, 2}},
     2576 + 1288},
    {"YV12 odd size",
     {PixelFormat::Yv12, 7, 3, 8, false},
     3,
     {{0, 8, 7, 3}, {24, 4, 4, 2}, {32, 4, 4, 2}},
     40},
};

// For YV12 at 7x3 with stride 8, luma takes 24 bytes and each chroma plane 2 rows of stride 4, so
// the planes start at 0, 24 and 32 and the frame ends at 40.
TEST(FramePlanes, PlanesWhereDirectShowPutsThem) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        const auto g = GeometryOf(row.layout);
        // Stops here on a mismatch, since the loop below would otherwise compare planes the layout
        // does not have.
        ASSERT_EQ(g.planeCount, row.planeCount);
        for (int p = 0; p < row.planeCount; ++p) {
            SCOPED_TRACE("plane " + std::to_string(p));
            const PlaneGeometry& want = row.planes[p];
            const PlaneGeometry& got = g.planes[static_cast<std::size_t>(p)];
            EXPECT_EQ(got.offset, want.offset);
            EXPECT_EQ(got.stride, want.stride);
            EXPECT_EQ(got.rowBytes, want.rowBytes);
            EXPECT_EQ(got.rows, want.rows);
        }
        EXPECT_EQ(frames::FrameByteSize(row.layout), row.size);
    }
}

TEST(FramePlanes, RowsCountFromTheTopOfThePicture) {
    // Three rows of stride 24. Only addresses are compared, so the contents do not matter.
    std::uint8_t frame[72] = {};
    const FrameLayout bottomUp{PixelFormat::Rgb32, 5, 3, 24, true};
    const FrameLayout topDown{PixelFormat::Rgb32, 5, 3, 24, false};
    // YUV has no bottom-up layout: the flag means nothing there.
    const FrameLayout yuy2{PixelFormat::Yuy2, 6, 3, 24, true};
    // The top picture row of a bottom-up frame is stored last, 2 * 24 = 48 bytes in.
    EXPECT_EQ(frames::PlaneRow(frame, bottomUp, 0, 0), frame + 48);
    EXPECT_EQ(frames::PlaneRow(frame, bottomUp, 0, 2), frame);
    EXPECT_EQ(frames::PlaneRow(frame, topDown, 0, 2), frame + 48);
    EXPECT_EQ(frames::PlaneRow(frame, yuy2, 0, 2), frame + 48);
}

}  // namespace
