#include "subtitles/stacking.h"

#include <cstdint>
#include <functional>
#include <map>
#include <queue>
#include <utility>

namespace subtitles {

namespace {

// One anchor's cues on screen and the levels they left free: heaps, so that
// even thousands of cues shown at once stack in O(n log n).
struct Anchor {
    using Shown = std::pair<std::int64_t, int>;  // when it leaves, the level it holds
    std::priority_queue<Shown, std::vector<Shown>, std::greater<>> shown;
    std::priority_queue<int, std::vector<int>, std::greater<>> free;
    int next = 0;  // levels below this have been handed out

    int Take(std::int64_t startMs) {
        while (!shown.empty() && shown.top().first <= startMs) {
            free.push(shown.top().second);
            shown.pop();
        }
        if (free.empty()) return next++;
        const int level = free.top();
        free.pop();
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
        Anchor& anchor = *last;
        cue.stackLevel = anchor.Take(cue.startMs);
        // A cue shown for no time holds no place.
        if (cue.endMs > cue.startMs) {
            anchor.shown.push({cue.endMs, cue.stackLevel});
        } else {
            anchor.free.push(cue.stackLevel);
        }
    }
}

}  // namespace subtitles
