/*
 * Finds the lowest stack level free when a cue starts, anchor by anchor. An anchor has two heaps,
 * the cues on screen by when they leave and the levels given back, and a cue shown alone is kept
 * outside both. Cues have to come in start order, since a level is given back only when a later
 * cue is placed.
 */
#include "subtitles/stacking.h"

#include <algorithm>

namespace subtitles {

int StackLevels::Anchor::PlaceAmongOthers(std::int64_t startMs, std::int64_t endMs) {
    if (alone) {
        shown.push_back(aloneShown);
        alone = false;
    }
    const int level = PlaceInHeaps(startMs, endMs);
    // Only with no level free: if the one cue left held level 1 and 0 were free, the next cue
    // would have to get 0, not inherit 1.
    if (free.empty() && shown.size() == 1) {
        aloneShown = shown.front();
        shown.clear();
        alone = true;
    }
    return level;
}

int StackLevels::Anchor::PlaceInHeaps(std::int64_t startMs, std::int64_t endMs) {
    while (!shown.empty() && shown.front().first <= startMs) {
        free.push(shown.front().second);
        std::pop_heap(shown.begin(), shown.end(), std::greater<>());
        shown.pop_back();
    }
    int level = next;
    if (free.empty()) {
        ++next;
    } else {
        level = free.top();
        free.pop();
    }
    // A cue shown for no time holds no place.
    if (endMs > startMs) {
        shown.emplace_back(endMs, level);
        std::push_heap(shown.begin(), shown.end(), std::greater<>());
    } else {
        free.push(level);
    }
    return level;
}

StackLevels::Anchor& StackLevels::AnchorOf(std::uint64_t key) {
    for (std::size_t i = 0; i < fewUsed_; ++i) {
        if (few_[i].key == key) return few_[i];
    }
    if (fewUsed_ < few_.size()) {
        Anchor& anchor = few_[fewUsed_++];
        anchor.key = key;
        return anchor;
    }
    Anchor& anchor = many_[key];
    anchor.key = key;
    return anchor;
}

void AssignStackLevels(std::vector<Cue>& cues) {
    StackLevels levels;
    for (Cue& cue : cues) levels.Place(cue);
}

}  // namespace subtitles
