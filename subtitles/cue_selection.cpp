/*
 * Chooses which due cues a frame draws, finds the moment when the most cues overlap, and adjusts
 * the number of cues per frame from measured drawing times. The overlap count runs in one pass
 * while starts are in order, and falls back to sorting all edges when they are not.
 */
#include "subtitles/cue_selection.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <utility>

namespace subtitles {

void SelectCuesToDraw(const Document& document, std::span<const std::size_t> due, int frameHeight,
                      std::size_t limit, std::vector<std::size_t>& out) {
    out.clear();
    if (frameHeight <= 0 || limit == 0) return;
    const double scale = static_cast<double>(frameHeight) / std::max(1, document.playResY);
    // The smallest text due sets how many stacked lines the picture can hold at most.
    double smallest = std::numeric_limits<double>::max();
    for (const std::size_t index : due) {
        if (index >= document.cues.size()) continue;
        for (const Run& run : document.RunsOf(document.cues[index]))
            smallest = std::min(smallest, document.StyleOf(run).fontSize);
    }
    // With playResY 1080, a 540-pixel frame and a smallest font of 65, a line is 32.5 pixels:
    // level 16 starts at 520 and stays, level 17 at 552.5 is skipped.
    const double lineHeight = std::max(1.0, smallest * scale);
    for (const std::size_t index : due) {
        if (out.size() == limit) break;
        if (index >= document.cues.size()) continue;
        const Cue& cue = document.cues[index];
        if (!cue.position && cue.stackLevel * lineHeight >= frameHeight) continue;
        if (document.Empty(cue)) continue;
        out.push_back(index);
    }
}

namespace {

// +1 at each start, -1 at each end; at equal times ends first.
Crowd SweepEdges(const std::vector<Cue>& cues) {
    std::vector<std::pair<std::int64_t, int>> edges;
    edges.reserve(cues.size() * 2);
    for (const Cue& cue : cues) {
        // A cue without duration would put its end before its start in the sort and take shown
        // below zero.
        if (cue.endMs <= cue.startMs) continue;
        edges.emplace_back(cue.startMs, 1);
        edges.emplace_back(cue.endMs, -1);
    }
    std::sort(edges.begin(), edges.end());
    Crowd most;
    std::size_t shown = 0;
    for (const auto& [at, change] : edges) {
        if (change < 0) {
            --shown;
        } else if (++shown > most.count) {
            // Only a strictly larger count replaces the record, so the earliest such moment is
            // kept.
            most = {at, shown};
        }
    }
    return most;
}

}  // namespace

Crowd MostCuesAtOnce(const std::vector<Cue>& cues) {
    CrowdCount count;
    std::int64_t lastStart = std::numeric_limits<std::int64_t>::min();
    for (const Cue& cue : cues) {
        if (cue.startMs < lastStart) return SweepEdges(cues);  // out of order
        lastStart = cue.startMs;
        count.Add(cue);
    }
    return count.Most();
}

void CrowdCount::AddToCrowd(const Cue& cue) {
    if (ends_.empty()) ends_.push_back(latest_);  // the one alone so far, which ends last
    // This cannot empty the heap: Add calls here only when latest_ is after this start, and that
    // end is still in it. After 0-5 and 3-8, a cue at 6-9 removes 5 and leaves 8 and 9.
    while (!ends_.empty() && ends_.front() <= cue.startMs) {
        std::pop_heap(ends_.begin(), ends_.end(), std::greater<>());
        ends_.pop_back();
    }
    ends_.push_back(cue.endMs);
    std::push_heap(ends_.begin(), ends_.end(), std::greater<>());
    latest_ = std::max(latest_, cue.endMs);
    if (ends_.size() > most_.count) most_ = {cue.startMs, ends_.size()};
}

void DrawBudget::SetFrameInterval(std::int64_t microseconds) {
    if (microseconds > 0) frameInterval_ = microseconds;
}

std::int64_t DrawBudget::BudgetMicroseconds() const {
    return static_cast<std::int64_t>(static_cast<double>(frameInterval_) * kShare);
}

void DrawBudget::Record(std::size_t cues, std::int64_t microseconds) {
    if (cues == 0) return;
    // The floor of 1 avoids dividing by zero below.
    const double perCue = std::max(1.0, static_cast<double>(microseconds) / cues);
    const double affordable = static_cast<double>(BudgetMicroseconds()) / perCue;
    const std::size_t most = std::min(kMaxCuesDrawnAtOnce, std::max(limit_, cues * 2));
    // With a 10000 budget and limit 16, 16 cues in 4000 cost 250 each: 40 are affordable, but the
    // limit stops at 32. At least one cue stays allowed, so that costs can still be measured.
    limit_ = std::clamp<std::size_t>(static_cast<std::size_t>(affordable), 1, most);
}

}  // namespace subtitles
