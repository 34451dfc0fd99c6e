// The word the filter shows in the picture when a chosen subtitle file cannot be
// used: a short notice naming the reason, drawn like any cue for a few seconds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "subtitles/document.h"
#include "subtitles/subtitle_loader.h"

namespace subtitle_filter {

// How long the notice stays in the picture.
inline constexpr std::int64_t kNoticeMs = 5000;

// The notice for a file the loader refused, or for one that loaded but has nothing
// to show; nothing when the file is fine. UTF-8. A file that could not be read is
// opened once more to tell a file another program holds locked from other errors.
std::optional<std::string> LoadNoticeText(const subtitles::LoadResult& result,
                                          const std::wstring& path);

// A document with the one cue `text`, shown from 0 to kNoticeMs in the usual
// subtitle style.
subtitles::Document NoticeDocument(const std::string& text);

}  // namespace subtitle_filter
