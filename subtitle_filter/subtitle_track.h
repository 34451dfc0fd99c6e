// The subtitles the filter shows and the overlay cache: loaded from any thread by
// the control interface, drawn on the streaming thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "subtitle_filter/overlay_rasterizer.h"
#include "subtitles/document.h"
#include "frames/overlay.h"
#include "subtitles/timeline.h"

namespace subtitle_filter {

class SubtitleTrack {
  public:
    SubtitleTrack();
    ~SubtitleTrack();
    SubtitleTrack(const SubtitleTrack&) = delete;
    SubtitleTrack& operator=(const SubtitleTrack&) = delete;

    // Replaces the subtitles by those of the file; null or empty, or a file the
    // core refuses (missing, binary, too large, no cue), leaves none. frameRate is
    // the video's (0 when not known yet), for MicroDVD files.
    void Load(const wchar_t* path, double frameRate);
    // Loads the same file again when its cues depend on the frame rate and the
    // rate it was read with differs.
    void SetFrameRate(double frameRate);
    std::wstring FileName() const;
    bool HasCues() const;

    // Streaming thread only. The overlay to draw at ms into a frame of that size,
    // or null when nothing is due; rasterised again only when the set of cues
    // due changes, a cue fades, or the frame size changes.
    const frames::Overlay* OverlayAt(std::int64_t ms, int width, int height);
    // Changes whenever OverlayAt rasterised a new picture.
    std::uint64_t generation() const { return generation_; }

  private:
    struct Loaded {
        subtitles::Document document;
        subtitles::Timeline timeline;
        double frameRate = 0;
    };

    mutable std::mutex lock_;  // guards path_ and loaded_
    std::wstring path_;
    std::shared_ptr<const Loaded> loaded_;

    // Streaming thread state: the cache of the last overlay.
    OverlayRasterizer rasterizer_;
    std::shared_ptr<const Loaded> drawn_;
    std::vector<std::size_t> due_;
    std::vector<std::size_t> drawnCues_;
    frames::Overlay overlay_;
    bool visible_ = false;
    bool animated_ = false;
    std::int64_t validFrom_ = 0;
    std::int64_t validUntil_ = -1;
    int width_ = 0;
    int height_ = 0;
    std::uint64_t generation_ = 0;
};

}  // namespace subtitle_filter
