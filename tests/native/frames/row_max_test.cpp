// The dilation's row kernels against the maxima written out pixel by pixel, at
// every SIMD level, on widths around the vector width so that both the vector
// body and the loop after it run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "frames/row_max.h"
#include "tests/native/frames/simd_levels.h"

namespace {

using frames::SimdLevel;
using frames::test_support::ScopedSimdLevel;

constexpr int kWidths[] = {1, 2, 3, 15, 16, 17, 18, 31, 32, 33, 34, 100};

// Puts the portable loop in front of the vector levels. It is tested like them, because the
// expected values come from the test's own arithmetic and not from that loop.
std::vector<SimdLevel> AllLevels() {
    std::vector<SimdLevel> levels = frames::test_support::VectorLevels();
    levels.insert(levels.begin(), SimdLevel::Portable);
    return levels;
}

std::vector<std::uint8_t> RandomRow(int width, std::mt19937& random) {
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width));
    for (auto& b : row) b = static_cast<std::uint8_t>(random() & 0xFF);
    return row;
}

TEST(RowMaxTest, MaxOfThreeTakesEachByteAndItsNeighboursInsideTheRow) {
    // A fixed seed repeats the same rows on each run. The generator runs on across levels, so each
    // level gets different rows and is checked against its own input.
    std::mt19937 random(7);
    for (const SimdLevel level : AllLevels()) {
        // Has to be a named variable: a temporary would restore the former level before the kernel
        // runs.
        const ScopedSimdLevel used(level);
        for (const int width : kWidths) {
            SCOPED_TRACE(std::string(frames::NameOf(level)) + ", width " + std::to_string(width));
            const std::vector<std::uint8_t> in = RandomRow(width, random);
            // Poisoned, so a byte the kernel leaves unwritten shows.
            std::vector<std::uint8_t> out(in.size() + 1, 0xA5);
            frames::MaxOfThree(in.data(), out.data(), width);
            for (int x = 0; x < width; ++x) {
                // The window is x - 1 to x + 1, cut at the row ends, with `to` exclusive. In a row
                // of 3, x = 0 looks at bytes 0 and 1, and x = 2 at bytes 1 and 2.
                const int from = std::max(0, x - 1);
                const int to = std::min(width, x + 2);
                const std::uint8_t expected = *std::max_element(in.begin() + from, in.begin() + to);
                ASSERT_EQ(out[static_cast<std::size_t>(x)], expected) << "at " << x;
            }
            EXPECT_EQ(out.back(), 0xA5) << "wrote past the row";
        }
    }
}

// The output row is also an input, so it starts with random bytes, and a copy is taken before the
// call to work out the expected maxima.
TEST(RowMaxTest, MaxScaledKeepsTheLargerOfTheRowAndTheWeightedInput) {
    std::mt19937 random(11);
    for (const SimdLevel level : AllLevels()) {
        const ScopedSimdLevel used(level);
        for (const int width : kWidths) {
            for (const int weight : {0, 1, 127, 128, 255, 256}) {
                SCOPED_TRACE(std::string(frames::NameOf(level)) + ", width " +
                             std::to_string(width) + ", weight " + std::to_string(weight));
                const std::vector<std::uint8_t> in = RandomRow(width, random);
                std::vector<std::uint8_t> out = RandomRow(width, random);
                // Guard byte past the row, added after the random bytes so that it is not counted
                // in the width.
                out.push_back(0xA5);
                const std::vector<std::uint8_t> before = out;
                frames::MaxScaled(in.data(), out.data(), width, weight);
                for (int x = 0; x < width; ++x) {
                    const auto i = static_cast<std::size_t>(x);
                    // Rounds down: 255 at weight 128 gives 127, and at weight 255 gives 254.
                    // Weight 256 leaves the input as it is, and weight 0 makes it 0, so the row
                    // must not change.
                    const int scaled = in[i] * weight / 256;
                    ASSERT_EQ(out[i], std::max<int>(before[i], scaled)) << "at " << x;
                }
                EXPECT_EQ(out.back(), 0xA5) << "wrote past the row";
            }
        }
    }
}

}  // namespace
