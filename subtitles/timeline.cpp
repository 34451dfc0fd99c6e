#include "subtitles/timeline.h"

#include <algorithm>
#include <limits>

namespace subtitles {

Timeline::Timeline(const Document& document) : Timeline(document.cues) {}

Timeline::Timeline(const std::vector<Cue>& cues) {
    const std::size_t n = cues.size();
    starts_.reserve(n);
    ends_.reserve(n);
    fadeIns_.reserve(n);
    fadeOuts_.reserve(n);
    animated_.reserve(n);
    std::vector<std::int32_t> items;
    items.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Cue& cue = cues[i];
        starts_.push_back(cue.startMs);
        ends_.push_back(cue.endMs);
        fadeIns_.push_back(cue.fadeInMs);
        fadeOuts_.push_back(cue.fadeOutMs);
        animated_.push_back(cue.animated);
        // A cue shown for no time is never active and changes nothing.
        if (cue.endMs > cue.startMs) {
            items.push_back(static_cast<std::int32_t>(i));
            boundaries_.push_back(cue.startMs);
            boundaries_.push_back(cue.endMs);
            // Where a fade-in stops and a fade-out starts the picture starts or
            // stops changing from frame to frame.
            if (cue.fadeInMs > 0 && cue.fadeInMs < cue.endMs - cue.startMs) {
                boundaries_.push_back(cue.startMs + cue.fadeInMs);
            }
            if (cue.fadeOutMs > 0 && cue.fadeOutMs < cue.endMs - cue.startMs) {
                boundaries_.push_back(cue.endMs - cue.fadeOutMs);
            }
        }
    }
    std::sort(boundaries_.begin(), boundaries_.end());
    boundaries_.erase(std::unique(boundaries_.begin(), boundaries_.end()), boundaries_.end());
    byStart_.reserve(items.size());
    byEnd_.reserve(items.size());
    root_ = Build(items);
}

// The centre is the median start, so the node holds at least the cue starting
// there and either side gets at most half of the rest: depth O(log n).
std::int32_t Timeline::Build(std::vector<std::int32_t>& items) {
    if (items.empty()) return -1;
    auto byStartLess = [&](std::int32_t a, std::int32_t b) {
        return starts_[a] < starts_[b] || (starts_[a] == starts_[b] && a < b);
    };
    std::nth_element(items.begin(), items.begin() + items.size() / 2, items.end(), byStartLess);
    const std::int64_t centre = starts_[items[items.size() / 2]];

    std::vector<std::int32_t> left;
    std::vector<std::int32_t> right;
    std::vector<std::int32_t> here;
    for (const std::int32_t i : items) {
        if (ends_[i] <= centre) {
            left.push_back(i);
        } else if (starts_[i] > centre) {
            right.push_back(i);
        } else {
            here.push_back(i);
        }
    }
    items.clear();
    items.shrink_to_fit();

    Node node;
    node.centre = centre;
    node.first = static_cast<std::uint32_t>(byStart_.size());
    node.count = static_cast<std::uint32_t>(here.size());
    std::sort(here.begin(), here.end(), byStartLess);
    byStart_.insert(byStart_.end(), here.begin(), here.end());
    std::sort(here.begin(), here.end(), [&](std::int32_t a, std::int32_t b) {
        return ends_[a] > ends_[b] || (ends_[a] == ends_[b] && a < b);
    });
    byEnd_.insert(byEnd_.end(), here.begin(), here.end());

    const std::int32_t index = static_cast<std::int32_t>(nodes_.size());
    nodes_.push_back(node);
    const std::int32_t l = Build(left);
    const std::int32_t r = Build(right);
    nodes_[index].left = l;
    nodes_[index].right = r;
    return index;
}

template <typename Visit>
void Timeline::ForEachActive(std::int64_t ms, Visit&& visit) const {
    std::int32_t at = root_;
    while (at >= 0) {
        const Node& node = nodes_[at];
        const std::int32_t* first;
        if (ms < node.centre) {
            // Every cue here ends after the centre, so it is active once started.
            first = byStart_.data() + node.first;
            for (std::uint32_t k = 0; k < node.count && starts_[first[k]] <= ms; ++k) {
                visit(static_cast<std::size_t>(first[k]));
            }
            at = node.left;
        } else {
            // Every cue here started by the centre, so it is active until it ends.
            first = byEnd_.data() + node.first;
            for (std::uint32_t k = 0; k < node.count && ends_[first[k]] > ms; ++k) {
                visit(static_cast<std::size_t>(first[k]));
            }
            at = node.right;
        }
    }
}

void Timeline::ActiveAt(std::int64_t ms, std::vector<std::size_t>& out) const {
    out.clear();
    ForEachActive(ms, [&](std::size_t i) { out.push_back(i); });
    std::sort(out.begin(), out.end());
}

std::int64_t Timeline::NextChangeAfter(std::int64_t ms) const {
    // Each boundary starts or ends a cue or a fade, and the first one after ms
    // cannot be undone by an earlier one, so something differs there.
    const auto next = std::upper_bound(boundaries_.begin(), boundaries_.end(), ms);
    return next == boundaries_.end() ? std::numeric_limits<std::int64_t>::max() : *next;
}

std::int64_t Timeline::LastChangeAtOrBefore(std::int64_t ms) const {
    const auto after = std::upper_bound(boundaries_.begin(), boundaries_.end(), ms);
    return after == boundaries_.begin() ? std::numeric_limits<std::int64_t>::min() : *(after - 1);
}

bool Timeline::AnimatedAt(std::int64_t ms) const {
    bool animated = false;
    ForEachActive(ms, [&](std::size_t i) {
        if (animated_[i] || (fadeIns_[i] > 0 && ms - starts_[i] < fadeIns_[i]) ||
            (fadeOuts_[i] > 0 && ends_[i] - ms <= fadeOuts_[i])) {
            animated = true;
        }
    });
    return animated;
}

std::uint8_t FadeAlpha(const Cue& cue, std::int64_t ms) {
    // The distances in double: a time however far from the cue cannot overflow
    // them. Past a fade its factor is 1 or more, which the other keeps.
    const auto t = static_cast<double>(ms);
    double factor = 1.0;
    if (cue.fadeInMs > 0) {
        factor = std::min(
            factor, (t - static_cast<double>(cue.startMs)) / static_cast<double>(cue.fadeInMs));
    }
    if (cue.fadeOutMs > 0) {
        factor = std::min(
            factor, (static_cast<double>(cue.endMs) - t) / static_cast<double>(cue.fadeOutMs));
    }
    factor = std::clamp(factor, 0.0, 1.0);
    return static_cast<std::uint8_t>(factor * 255.0 + 0.5);
}

}  // namespace subtitles
