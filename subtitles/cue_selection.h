// Which of the cues due at one moment are drawn, and how many of them a frame can
// afford: a flood of cues due at once costs a bounded time and memory per frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "subtitles/document.h"

namespace subtitles {

// At most this many cues are drawn at one moment, far more than a picture holds
// readably; the loader reports a file that shows more at once.
inline constexpr std::size_t kMaxCuesDrawnAtOnce = 64;

// Of `due` (the timeline's display order), the first `limit` cues that have text and
// can reach a picture `frameHeight` pixels high. A cue stacked n places away from
// its edge sits at least n lines of the smallest text due away from it; once those
// alone fill the picture it cannot be seen, and it is not laid out.
void SelectCuesToDraw(const Document& document, std::span<const std::size_t> due, int frameHeight,
                      std::size_t limit, std::vector<std::size_t>& out);

// The first moment at which the most cues are shown at once, and how many.
struct Crowd {
    std::int64_t atMs = 0;
    std::size_t count = 0;
};
Crowd MostCuesAtOnce(const std::vector<Cue>& cues);

// The same counted cue by cue in start order, so that the loader can count them
// in the same look as it checks them: the ends of the cues shown so far in a
// heap, those at or before each start taken out first (a cue ends before the one
// starting at its end time is shown). Mostly every cue so far has left when the
// next starts: that one is shown alone, which needs no heap.
class CrowdCount {
  public:
    // cue starts at or after every cue added before it.
    void Add(const Cue& cue) {
        if (cue.endMs <= cue.startMs) return;
        if (latest_ > cue.startMs) {
            AddToCrowd(cue);
            return;
        }
        ends_.clear();
        latest_ = cue.endMs;
        if (most_.count == 0) most_ = {cue.startMs, 1};
    }
    Crowd Most() const { return most_; }

  private:
    void AddToCrowd(const Cue& cue);

    std::vector<std::int64_t> ends_;  // a heap, the earliest first; empty while one is alone
    std::int64_t latest_ = std::numeric_limits<std::int64_t>::min();
    Crowd most_;
};

// How many cues the next picture may draw: a fixed share of the frame interval,
// divided by what a cue has cost so far. Times are passed in, in microseconds.
class DrawBudget {
  public:
    // The share of a frame interval the subtitles may take.
    static constexpr double kShare = 0.25;
    // Before anything is measured: enough for any ordinary moment of a file.
    static constexpr std::size_t kFirstLimit = 16;

    void SetFrameInterval(std::int64_t microseconds);
    std::int64_t BudgetMicroseconds() const;
    std::size_t Limit() const { return limit_; }
    // A picture of `cues` cues took `microseconds`. The limit follows the cost of
    // one cue; above what it was it grows to at most twice the cues just drawn, so a
    // cheap picture does not let an expensive one overrun the budget by much.
    void Record(std::size_t cues, std::int64_t microseconds);

  private:
    std::int64_t frameInterval_ = 40000;
    std::size_t limit_ = kFirstLimit;
};

}  // namespace subtitles
