// The subtitles the filter shows and the picture it draws of them: loaded from
// any thread by the control interface, drawn on the streaming thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "frames/coverage_image.h"
#include "frames/overlay.h"
#include "subtitle_filter/overlay_rasterizer.h"
#include "subtitles/cue_selection.h"
#include "subtitles/document.h"
#include "subtitles/timeline.h"

namespace subtitle_filter {

// What the track shows at one moment, in the form cheapest to draw frame after
// frame. A picture that stays a while (kKeptPictureMs or longer, nothing in it
// moving) is one composed overlay, which a painter converts for the frame once
// and then blends cheaply; one drawn anew every frame or soon replaced (a cue
// that moves, fades or sings, cues that come and go within a second) is the
// renderer's coverage images, blended straight into the frame.
struct Picture {
    bool kept = false;  // drawn as `overlay`, else as `images`
    frames::Overlay overlay;
    // Pointing into bitmaps the track keeps until it draws its next picture.
    std::vector<frames::CoverageImage> images;
    // Changes whenever the track draws a new picture.
    std::uint64_t generation = 0;
};

// Composing and converting a two-line 1080p overlay once costs about 2.9 ms,
// then 0.015 ms a frame; its images cost 0.1 ms a frame: the overlay pays for
// itself after some 50 frames, two seconds at 25 frames a second.
inline constexpr std::int64_t kKeptPictureMs = 2000;

class SubtitleTrack {
  public:
    SubtitleTrack();
    ~SubtitleTrack();
    SubtitleTrack(const SubtitleTrack&) = delete;
    SubtitleTrack& operator=(const SubtitleTrack&) = delete;

    // Replaces the subtitles by those of the file; null or empty leaves none. A file
    // that cannot be used (missing, locked, binary, too large, no cue) leaves a
    // notice naming the reason instead, shown for kNoticeMs from the first frame
    // after. frameRate is the video's (0 when not known yet), for MicroDVD files.
    void Load(const wchar_t* path, double frameRate);
    // Loads the same file again when its cues depend on the frame rate and the
    // rate it was read with differs; the rate also sets the drawing budget.
    void SetFrameRate(double frameRate);
    std::wstring FileName() const;
    // True when the file gave cues (a notice is not one).
    bool HasCues() const;

    // Streaming thread only. The picture to draw at ms into a frame of that size,
    // or null when nothing is due; drawn again only when the set of cues due
    // changes, a cue moves or fades, or the frame size changes. A picture draws
    // at most the cues a share of the frame interval affords (DrawBudget), and
    // never more than kMaxCuesDrawnAtOnce; the rest of a crowd is left out.
    const Picture* PictureAt(std::int64_t ms, int width, int height);

  private:
    struct Loaded {
        subtitles::Document document;
        subtitles::Timeline timeline;
        double frameRate = 0;
        bool notice = false;  // times from the first frame drawn with it
    };
    static std::shared_ptr<const Loaded> Make(subtitles::Document document, double frameRate,
                                              bool notice);

    mutable std::mutex lock_;  // guards path_ and loaded_
    std::wstring path_;
    std::shared_ptr<const Loaded> loaded_;

    // Streaming thread state: the cache of the last overlay.
    OverlayRasterizer rasterizer_;
    std::shared_ptr<const Loaded> drawn_;
    std::atomic<std::int64_t> frameInterval_{0};  // microseconds, 0 until known
    subtitles::DrawBudget budget_;
    std::vector<std::size_t> due_;
    std::vector<std::size_t> selectable_;
    std::vector<std::size_t> drawnCues_;
    bool cut_ = false;  // the budget left out cues that could be drawn
    std::shared_ptr<const Loaded> noticeShown_;
    std::int64_t noticeStart_ = 0;
    Picture picture_;
    bool visible_ = false;
    bool animated_ = false;
    std::int64_t validFrom_ = 0;
    std::int64_t validUntil_ = -1;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace subtitle_filter
