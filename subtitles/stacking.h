// Keeps simultaneous cues at one anchor from being drawn over each other.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <queue>
#include <utility>
#include <vector>

#include "subtitles/document.h"

namespace subtitles {

// Gives cues their stack levels one at a time, in start order, so that the
// loader can stack them in the same look as it checks them. Cues that overlap in
// time with the same alignment and layer and no position get distinct levels. A
// cue already on screen keeps its level when others come and go; a new cue takes
// the lowest level free at its start. Positioned cues get level 0.
class StackLevels {
  public:
    // cue starts at or after every cue placed before it.
    void Place(Cue& cue) {
        int level = 0;
        if (!cue.position) {
            const std::uint64_t key = KeyOf(cue);
            if (!last_ || key != last_->key) last_ = &AnchorOf(key);
            level = last_->Place(cue.startMs, cue.endMs);
        }
        // Mostly the level it has already: its memory is left as it is.
        if (cue.stackLevel != level) cue.stackLevel = level;
    }

  private:
    // One anchor's cues on screen and the levels they left free: heaps, so that
    // even thousands of cues shown at once stack in O(n log n). Mostly one cue is
    // shown at a time, and no level below its own is free: that one is kept
    // apart from the heaps, which are empty then.
    struct Anchor {
        using Shown = std::pair<std::int64_t, int>;  // when it leaves, the level it holds

        std::uint64_t key = 0;
        bool alone = false;        // one cue shown, no level free
        Shown aloneShown;          // that cue
        std::vector<Shown> shown;  // a heap, the first to leave on top
        std::priority_queue<int, std::vector<int>, std::greater<>> free;
        int next = 0;  // levels below this have been handed out

        // The level of a cue shown from startMs to endMs.
        int Place(std::int64_t startMs, std::int64_t endMs) {
            // Most cues start after the one alone has left: they take its level
            // and its place.
            if (alone && aloneShown.first <= startMs && endMs > startMs) {
                aloneShown.first = endMs;
                return aloneShown.second;
            }
            return PlaceAmongOthers(startMs, endMs);
        }
        int PlaceAmongOthers(std::int64_t startMs, std::int64_t endMs);
        int PlaceInHeaps(std::int64_t startMs, std::int64_t endMs);
    };

    // Alignment and layer, which make a cue's anchor, in one number.
    static std::uint64_t KeyOf(const Cue& cue) {
        return std::uint64_t{static_cast<std::uint32_t>(cue.alignment)} << 32 |
               static_cast<std::uint32_t>(cue.layer);
    }
    Anchor& AnchorOf(std::uint64_t key);

    // A usual script has a few anchors: they are looked for in turn, the rest of
    // a script of many in a map. Both keep their elements where they are.
    static constexpr std::size_t kFewAnchors = 16;
    std::array<Anchor, kFewAnchors> few_;
    std::size_t fewUsed_ = 0;
    std::map<std::uint64_t, Anchor> many_;
    Anchor* last_ = nullptr;  // cues in a row mostly share their anchor
};

// cues sorted by startMs: the levels of StackLevels, given in turn.
void AssignStackLevels(std::vector<Cue>& cues);

}  // namespace subtitles
