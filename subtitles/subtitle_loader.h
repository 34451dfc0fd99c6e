// Loading a subtitle file as the filter does: bounds, decoding, detection, parsing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "subtitles/document.h"

namespace subtitles {

// A subtitle file beyond this is not a subtitle file: nothing is read.
inline constexpr std::uint64_t kMaxSubtitleFileBytes = 64ull * 1024 * 1024;

enum class LoadStatus {
    Ok,
    NotFound,
    Unreadable,
    TooLarge,
    Binary,         // many control bytes (NUL and others): no text
    MediaFile,      // a known audio/video/image signature (RIFF, ftyp, EBML, ASF, ...)
    UnknownFormat,  // text, but none of the four formats
    Empty,          // a recognised format with no cue in it
};

struct LoadResult {
    LoadStatus status = LoadStatus::Unreadable;
    std::string message;               // English, one sentence, for logs and the subdump tool
    std::optional<Document> document;  // set exactly when status == Ok

    bool ok() const { return status == LoadStatus::Ok; }
};

const char* StatusName(LoadStatus status);  // "ok", "not-found", "too-large", ...

// frameRate: the video's frames per second for MicroDVD files without their own
// rate line; 0 when unknown (then 25). Never throws.
LoadResult LoadSubtitles(std::string_view bytes, double frameRate);
LoadResult LoadSubtitles(std::span<const std::byte> bytes, double frameRate);

// Reads at most kMaxSubtitleFileBytes: a media file, however large, is recognised
// from its first few KiB without reading the rest, and any other file beyond the
// bound is refused after those. Never throws.
LoadResult LoadSubtitleFile(const std::filesystem::path& path, double frameRate);

}  // namespace subtitles
