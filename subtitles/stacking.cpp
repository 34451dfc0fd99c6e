#include "subtitles/stacking.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>

namespace subtitles {

namespace {

// The cues of one anchor still on screen: when each leaves, and the level it holds.
struct OnScreen {
    std::int64_t endMs;
    int level;
};

}  // namespace

void AssignStackLevels(std::vector<Cue>& cues) {
    std::map<std::pair<int, int>, std::vector<OnScreen>> anchors;  // (alignment, layer)
    std::vector<bool> taken;
    for (Cue& cue : cues) {
        cue.stackLevel = 0;
        if (cue.position) continue;
        std::vector<OnScreen>& shown = anchors[{cue.alignment, cue.layer}];
        std::erase_if(shown, [&](const OnScreen& s) { return s.endMs <= cue.startMs; });
        // At most shown.size() levels are taken, so one of 0..size() is free.
        taken.assign(shown.size() + 1, false);
        for (const OnScreen& s : shown) {
            if (static_cast<std::size_t>(s.level) < taken.size()) taken[s.level] = true;
        }
        const int level = static_cast<int>(std::find(taken.begin(), taken.end(), false) - taken.begin());
        cue.stackLevel = level;
        // A cue shown for no time holds no place.
        if (cue.endMs > cue.startMs) shown.push_back({cue.endMs, level});
    }
}

}  // namespace subtitles
