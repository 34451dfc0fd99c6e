#include "subtitles/cue_order.h"

#include <algorithm>
#include <cstdint>

namespace subtitles {

void SortCuesByStart(std::vector<Cue>& cues) {
    const auto byStart = [](const Cue& a, const Cue& b) { return a.startMs < b.startMs; };
    if (std::is_sorted(cues.begin(), cues.end(), byStart)) return;
    // The starts are sorted with the cues' places, 16 bytes each, where sorting
    // the cues themselves would move each of them many times.
    struct Place {
        std::int64_t startMs;
        std::uint32_t index;
    };
    std::vector<Place> places(cues.size());
    for (std::size_t i = 0; i < cues.size(); ++i) {
        places[i] = {cues[i].startMs, static_cast<std::uint32_t>(i)};
    }
    std::stable_sort(places.begin(), places.end(),
                     [](const Place& a, const Place& b) { return a.startMs < b.startMs; });
    std::vector<Cue> sorted;
    sorted.reserve(cues.size());
    for (const Place& place : places) sorted.push_back(cues[place.index]);
    cues.swap(sorted);
}

}  // namespace subtitles
