// Which cues are due at a given time, and when that changes next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "subtitles/document.h"

namespace subtitles {

// Built once from a document; keeps only the cues' times, so it does not refer
// to the document afterwards (indices stay valid as long as the cues do).
class Timeline {
  public:
    Timeline() = default;
    explicit Timeline(const Document& document);
    explicit Timeline(const std::vector<Cue>& cues);

    // The indices into document.cues of the cues shown at ms, ascending (which is
    // display order: sorted by start). `out` is cleared and reused, so a warm
    // vector does not allocate. O(log n + k).
    void ActiveAt(std::int64_t ms, std::vector<std::size_t>& out) const;

    // The first time after ms at which the active set differs from that at ms,
    // or a fade of an active cue begins or ends (so a picture kept until then is
    // never stale); INT64_MAX when nothing changes again.
    std::int64_t NextChangeAfter(std::int64_t ms) const;
    // The last such time at or before ms, where the stretch that NextChangeAfter
    // ends began; INT64_MIN when nothing changed before.
    std::int64_t LastChangeAtOrBefore(std::int64_t ms) const;

    // True when a cue shown at ms is fading in or out at that moment, or moves,
    // transforms or sings (Cue::animated), so its picture changes from frame to
    // frame and must be rasterised again.
    bool AnimatedAt(std::int64_t ms) const;

    std::size_t size() const { return starts_.size(); }

  private:
    // A centred interval tree: each node holds the cues containing its centre,
    // once sorted by start and once by end, as slices of byStart_/byEnd_.
    struct Node {
        std::int64_t centre = 0;
        std::int32_t left = -1;
        std::int32_t right = -1;
        std::uint32_t first = 0;
        std::uint32_t count = 0;
    };
    template <typename Visit>
    void ForEachActive(std::int64_t ms, Visit&& visit) const;
    std::int32_t Build(std::vector<std::int32_t>& items);

    std::vector<std::int64_t> starts_;
    std::vector<std::int64_t> ends_;
    std::vector<std::int64_t> fadeIns_;
    std::vector<std::int64_t> fadeOuts_;
    std::vector<bool> animated_;            // Cue::animated: it changes all the time it is shown
    std::vector<std::int64_t> boundaries_;  // every distinct start, end and fade edge, ascending
    std::vector<Node> nodes_;
    std::vector<std::int32_t> byStart_;  // per node, slices of cue indices
    std::vector<std::int32_t> byEnd_;
    std::int32_t root_ = -1;
};

// Opacity factor of a cue at ms from its \fad: 255 outside the fades, ramping
// linearly from 0 at the start and to 0 at the end.
std::uint8_t FadeAlpha(const Cue& cue, std::int64_t ms);

}  // namespace subtitles
