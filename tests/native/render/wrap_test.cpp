/*
 * The tests give WrapWords plain word widths and gaps, a line width and a wrap style, and compare
 * the returned breaks. A break is the index of the word that starts a new line.
 */
#include "render/wrap.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using render::WrapWord;
using render::WrapWords;

TEST(Wrap, StylesBreakAsTheFormatSays) {
    // Ten words of 10 with gaps of 2 (one line needs 118) into 70.
    const std::vector<WrapWord> words(10, WrapWord{10, 2});
    struct Row {
        const char* name;
        int style;
        std::vector<std::uint32_t> breaks;
    };
    // Six words take 6 * 10 + 5 * 2 = 70 and just fit, as the gap after a line's last word is not
    // counted. The balanced styles split five and five, 58 each.
    const Row rows[] = {
        {"end of line: fill the top line", 1, {6}},
        {"smart: balanced, upper wider", 0, {5}},
        {"none", 2, {}},
        {"smart, lower wider", 3, {5}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(WrapWords(words, 70, row.style), row.breaks);
    }
    // Odd counts show which line gets the extra word.
    const std::vector<WrapWord> seven(7, WrapWord{10, 2});
    // Four words take 46 and three take 34.
    EXPECT_EQ(WrapWords(seven, 60, 0), (std::vector<std::uint32_t>{4}));
    EXPECT_EQ(WrapWords(seven, 60, 3), (std::vector<std::uint32_t>{3}));
}

TEST(Wrap, WideWordsAndShortLinesNeedNoBalancing) {
    EXPECT_TRUE(WrapWords(std::vector<WrapWord>(3, WrapWord{10, 2}), 100, 0).empty());
    // A word wider than the line is not split but gets a line to itself, with no empty line before
    // it.
    const std::vector<WrapWord> wide{{500, 0}, {10, 2}, {10, 2}};
    EXPECT_EQ(WrapWords(wide, 100, 1), (std::vector<std::uint32_t>{1}));
}

}  // namespace
