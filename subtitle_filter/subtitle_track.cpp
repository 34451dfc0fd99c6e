/*
 * Turns a subtitle file into an immutable snapshot and draws the cues due at a given moment into
 * one cached picture. Load builds the snapshot without holding the lock, then swaps it in together
 * with its path. PictureAt copies the shared pointer under the lock, so a load on another thread
 * cannot free the document while it is being drawn. Everything else PictureAt touches belongs to
 * the streaming thread alone, except the atomic frame interval that SetFrameRate writes. The
 * returned picture is reused, so its contents hold only until the next call that draws.
 */
#include "subtitle_filter/subtitle_track.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <filesystem>
#include <limits>

#include "subtitle_filter/load_notice.h"
#include "subtitles/subtitle_loader.h"

namespace subtitle_filter {

SubtitleTrack::SubtitleTrack() = default;
SubtitleTrack::~SubtitleTrack() = default;

std::shared_ptr<const SubtitleTrack::Loaded> SubtitleTrack::Make(subtitles::Document document,
                                                                 double frameRate, bool notice) {
    auto made = std::make_shared<Loaded>();
    // The document has to be in place before the timeline is built, because the timeline is made
    // from the stored copy and the parameter is empty after the move.
    made->document = std::move(document);
    made->timeline = subtitles::Timeline(made->document);
    made->frameRate = frameRate;
    made->notice = notice;
    return made;
}

void SubtitleTrack::Load(const wchar_t* path, double frameRate) {
    std::wstring name = path ? path : L"";
    std::shared_ptr<const Loaded> loaded;
    if (!name.empty()) {
        try {
            auto result = subtitles::LoadSubtitleFile(std::filesystem::path(name), frameRate);
            if (const auto notice = LoadNoticeText(result, name)) {
                // The document is dereferenced only in the other branch, where there is no notice
                // to show.
                loaded = Make(NoticeDocument(*notice), frameRate, true);
            } else {
                loaded = Make(std::move(*result.document), frameRate, false);
            }
        } catch (const std::exception&) {
            // Out of memory or a path the library cannot convert: no subtitles.
        }
    }
    // Both members change under one lock, so a reader never sees the new name with the old cues.
    // After an exception the name is still stored, with no cues beside it.
    std::lock_guard guard(lock_);
    path_ = std::move(name);
    loaded_ = std::move(loaded);
}

void SubtitleTrack::SetFrameRate(double frameRate) {
    // 25 frames a second gives 40000 microseconds. A rate of zero or less keeps the interval known
    // before.
    if (frameRate > 0) frameInterval_ = static_cast<std::int64_t>(1e6 / frameRate);
    std::wstring path;
    {
        // The scope ends before Load is called, because Load takes the same mutex and it is not
        // recursive. The path is copied out for that reason.
        std::lock_guard guard(lock_);
        if (!loaded_ || loaded_->notice ||
            loaded_->document.format != subtitles::SubtitleFormat::MicroDvd)
            return;
        if (std::abs(loaded_->frameRate - frameRate) < 1e-6) return;
        path = path_;
    }
    Load(path.c_str(), frameRate);
}

std::wstring SubtitleTrack::FileName() const {
    std::lock_guard guard(lock_);
    return path_;
}

bool SubtitleTrack::HasCues() const {
    std::lock_guard guard(lock_);
    return loaded_ != nullptr && !loaded_->notice;
}

const Picture* SubtitleTrack::PictureAt(std::int64_t ms, int width, int height) {
    std::shared_ptr<const Loaded> loaded;
    {
        std::lock_guard guard(lock_);
        loaded = loaded_;
    }
    if (!loaded) {
        drawn_.reset();
        return nullptr;
    }
    if (loaded->notice) {
        // A notice counts from the first frame that shows it.
        if (noticeShown_ != loaded) {
            // Holding the pointer keeps the old snapshot's address from being reused, so a newly
            // loaded notice always compares as different. If it is first drawn at 60000 ms, the
            // frame at 61000 ms looks up time 1000.
            noticeShown_ = loaded;
            noticeStart_ = ms;
        }
        ms -= noticeStart_;
    }
    const bool sameSource = loaded == drawn_ && width == width_ && height == height_;
    // A picture the budget cut short is drawn again once the budget allows more.
    const bool grow = cut_ && budget_.Limit() > drawnCues_.size();
    // The window starts at the last time looked up, not at the start of the stretch, so a seek
    // backwards goes through the timeline again.
    if (sameSource && !animated_ && !grow && ms >= validFrom_ && ms < validUntil_)
        return visible_ ? &picture_ : nullptr;

    try {
        const subtitles::Timeline& timeline = loaded->timeline;
        timeline.ActiveAt(ms, due_);
        const bool animated = !due_.empty() && timeline.AnimatedAt(ms);
        validFrom_ = ms;
        validUntil_ = timeline.NextChangeAfter(ms);
        budget_.SetFrameInterval(frameInterval_.load());
        subtitles::SelectCuesToDraw(loaded->document, due_, height, subtitles::kMaxCuesDrawnAtOnce,
                                    selectable_);
        const std::size_t count = std::min(selectable_.size(), budget_.Limit());
        const bool cut = count < selectable_.size();
        selectable_.resize(count);
        // The window has moved but the same cues are chosen, so the old picture and its generation
        // stay and a painter need not convert it again.
        if (sameSource && !animated && !animated_ && selectable_ == drawnCues_)
            return visible_ ? &picture_ : nullptr;

        drawn_ = loaded;
        width_ = width;
        height_ = height;
        animated_ = animated;
        cut_ = cut;
        drawnCues_ = selectable_;
        ++picture_.generation;
        // Kept by what the timeline says of the whole stretch, not from when it
        // is first drawn: the same moment gets the same form however it is reached.
        constexpr auto kNever = std::numeric_limits<std::int64_t>::max();
        constexpr auto kAlways = std::numeric_limits<std::int64_t>::min();
        // Cues unchanged from 10000 to 11500 ms are drawn as images, those from 10000 to 12500 ms
        // as an overlay. The two sentinels are tested first, since subtracting the lowest 64-bit
        // value would overflow.
        const std::int64_t began = timeline.LastChangeAtOrBefore(ms);
        picture_.kept = !animated && (began == kAlways || validUntil_ == kNever ||
                                      validUntil_ - began >= kKeptPictureMs);
        const auto start = std::chrono::steady_clock::now();
        visible_ = false;
        if (!drawnCues_.empty()) {
            const subtitles::Document& document = loaded->document;
            picture_.images.clear();  // the bitmaps they point into are about to change
            if (picture_.kept) {
                visible_ =
                    rasterizer_.Render(document, drawnCues_, ms, width, height, picture_.overlay) &&
                    !picture_.overlay.empty();
            } else {
                visible_ =
                    rasterizer_.Render(document, drawnCues_, ms, width, height, picture_.images) &&
                    !picture_.images.empty();
            }
        }
        const auto spent = std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now() - start);
        budget_.Record(drawnCues_.size(), spent.count());
    } catch (const std::exception&) {
        // Forgetting the source makes the next call draw again instead of taking this failure for
        // a valid empty picture.
        drawn_.reset();
        visible_ = false;
    }
    return visible_ ? &picture_ : nullptr;
}

}  // namespace subtitle_filter
