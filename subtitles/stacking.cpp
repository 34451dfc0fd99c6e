#include "subtitles/stacking.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <queue>
#include <utility>
#include <vector>

namespace subtitles {

namespace {

// One anchor's cues on screen and the levels they left free: heaps, so that
// even thousands of cues shown at once stack in O(n log n).
struct Anchor {
    using Shown = std::pair<std::int64_t, int>;  // when it leaves, the level it holds
    std::vector<Shown> shown;                    // a heap, the first to leave on top
    std::priority_queue<int, std::vector<int>, std::greater<>> free;
    int next = 0;  // levels below this have been handed out

    // The level of a cue shown from startMs to endMs.
    int Place(std::int64_t startMs, std::int64_t endMs) {
        // Most cues start after the one before has left: they take its level
        // and its place.
        if (free.empty() && shown.size() == 1 && shown.front().first <= startMs) {
            const int level = shown.front().second;
            if (endMs > startMs) {
                shown.front().first = endMs;
            } else {
                shown.clear();
                free.push(level);
            }
            return level;
        }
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
};

}  // namespace

void AssignStackLevels(std::vector<Cue>& cues) {
    std::map<std::pair<int, int>, Anchor> anchors;  // (alignment, layer)
    // Cues in a row mostly share their anchor: it is looked up only when it changes.
    std::pair<int, int> lastKey;
    Anchor* last = nullptr;
    for (Cue& cue : cues) {
        cue.stackLevel = 0;
        if (cue.position) continue;
        const std::pair<int, int> key{cue.alignment, cue.layer};
        if (!last || key != lastKey) {
            last = &anchors[key];  // a map's elements stay where they are
            lastKey = key;
        }
        cue.stackLevel = last->Place(cue.startMs, cue.endMs);
    }
}

}  // namespace subtitles
