#include "subtitle_filter/subtitle_track.h"

#include <cmath>
#include <exception>
#include <filesystem>

#include "subtitles/subtitle_loader.h"

namespace subtitle_filter {

SubtitleTrack::SubtitleTrack() = default;
SubtitleTrack::~SubtitleTrack() = default;

void SubtitleTrack::Load(const wchar_t* path, double frameRate) {
    std::wstring name = path ? path : L"";
    std::shared_ptr<const Loaded> loaded;
    if (!name.empty()) {
        try {
            auto result = subtitles::LoadSubtitleFile(std::filesystem::path(name), frameRate);
            if (result.ok() && result.document && !result.document->cues.empty()) {
                auto made = std::make_shared<Loaded>();
                made->document = std::move(*result.document);
                made->timeline = subtitles::Timeline(made->document);
                made->frameRate = frameRate;
                loaded = std::move(made);
            }
        } catch (const std::exception&) {
            // Out of memory or a path the library cannot convert: no subtitles.
        }
    }
    std::lock_guard guard(lock_);
    path_ = std::move(name);
    loaded_ = std::move(loaded);
}

void SubtitleTrack::SetFrameRate(double frameRate) {
    std::wstring path;
    {
        std::lock_guard guard(lock_);
        if (!loaded_ || loaded_->document.format != subtitles::SubtitleFormat::MicroDvd) return;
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
    return loaded_ != nullptr;
}

const frames::Overlay* SubtitleTrack::OverlayAt(std::int64_t ms, int width, int height) {
    std::shared_ptr<const Loaded> loaded;
    {
        std::lock_guard guard(lock_);
        loaded = loaded_;
    }
    if (!loaded) {
        drawn_.reset();
        return nullptr;
    }
    const bool sameSource = loaded == drawn_ && width == width_ && height == height_;
    if (sameSource && !animated_ && ms >= validFrom_ && ms < validUntil_)
        return visible_ ? &overlay_ : nullptr;

    try {
        loaded->timeline.ActiveAt(ms, due_);
        const bool animated = !due_.empty() && loaded->timeline.AnimatedAt(ms);
        validFrom_ = ms;
        validUntil_ = loaded->timeline.NextChangeAfter(ms);
        if (sameSource && !animated && !animated_ && due_ == drawnCues_)
            return visible_ ? &overlay_ : nullptr;

        drawn_ = loaded;
        width_ = width;
        height_ = height;
        animated_ = animated;
        drawnCues_ = due_;
        ++generation_;
        visible_ = !due_.empty() &&
                   rasterizer_.Render(loaded->document, due_, ms, width, height, overlay_) &&
                   !overlay_.empty();
    } catch (const std::exception&) {
        drawn_.reset();
        visible_ = false;
    }
    return visible_ ? &overlay_ : nullptr;
}

}  // namespace subtitle_filter
