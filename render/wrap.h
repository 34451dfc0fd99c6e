// Where a line of words breaks to fit a width, by the format's wrap styles.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace render {

struct WrapWord {
    double width = 0;
    double spaceBefore = 0;  // the gap to the previous word, dropped where a line breaks
};

// Indices of the words that start a line, after the first line, for wrap style
// 0 (balanced lines, upper wider), 1 (fill each line, end-of-line), 2 (never
// break) or 3 (balanced, lower wider). A word wider than maxWidth gets a line
// to itself.
std::vector<std::uint32_t> WrapWords(std::span<const WrapWord> words, double maxWidth,
                                     int wrapStyle);

// The same into `breaks`, with `trial` for the balanced styles' search: both
// kept by the caller, so a warm wrap allocates nothing.
void WrapWords(std::span<const WrapWord> words, double maxWidth, int wrapStyle,
               std::vector<std::uint32_t>& breaks, std::vector<std::uint32_t>& trial);

}  // namespace render
