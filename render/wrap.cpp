/*
 * Breaks a run of measured words into lines by greedy filling, and evens the lines out by
 * searching for a narrower width. One fill from the top at the full width fixes how many lines are
 * needed. The balanced styles then bisect the width, refilling at each step, and keep the tightest
 * result that needs no more lines than that.
 */
#include "render/wrap.h"

#include <algorithm>

namespace render {
namespace {

// Packs words into lines of at most maxWidth, filling from the top or, with
// fromEnd, from the bottom; returns the line count and the breaks.
int Pack(std::span<const WrapWord> words, double maxWidth, bool fromEnd,
         std::vector<std::uint32_t>& breaks) {
    breaks.clear();
    const std::size_t count = words.size();
    if (count == 0) return 0;
    int lines = 1;
    double width = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t i = fromEnd ? count - 1 - k : k;
        if (k == 0) {
            width = words[i].width;
            continue;
        }
        // Going backwards, the neighbour already placed is the following word, and the gap between
        // the two is stored on that one.
        const double gap = fromEnd ? words[i + 1].spaceBefore : words[i].spaceBefore;
        if (width + gap + words[i].width <= maxWidth) {
            width += gap + words[i].width;
            continue;
        }
        ++lines;
        width = words[i].width;
        // With four words of width 10, gaps of 2 and a limit of 40, filling forwards breaks at 3
        // and backwards at 1.
        breaks.push_back(static_cast<std::uint32_t>(fromEnd ? i + 1 : i));
    }
    if (fromEnd) std::reverse(breaks.begin(), breaks.end());
    return lines;
}

}  // namespace

std::vector<std::uint32_t> WrapWords(std::span<const WrapWord> words, double maxWidth,
                                     int wrapStyle) {
    std::vector<std::uint32_t> breaks, trial;
    WrapWords(words, maxWidth, wrapStyle, breaks, trial);
    return breaks;
}

void WrapWords(std::span<const WrapWord> words, double maxWidth, int wrapStyle,
               std::vector<std::uint32_t>& best, std::vector<std::uint32_t>& trial) {
    best.clear();
    if (wrapStyle == 2 || words.size() < 2) return;
    const int needed = Pack(words, maxWidth, false, best);
    if (needed <= 1 || wrapStyle == 1) return;
    // Balanced: the narrowest width that needs no more lines than filling does.
    const bool fromEnd = wrapStyle == 3;
    double low = 0;
    for (const WrapWord& w : words) low = std::max(low, w.width);
    double high = std::max(low, maxWidth);
    // The search may run no steps at all, so best must already hold a valid answer in the right
    // direction.
    Pack(words, high, fromEnd, best);
    for (int i = 0; i < 30 && high - low > 0.25; ++i) {
        const double mid = (low + high) / 2;
        if (Pack(words, mid, fromEnd, trial) <= needed) {
            high = mid;
            best.swap(trial);
        } else {
            low = mid;
        }
    }
}

}  // namespace render
