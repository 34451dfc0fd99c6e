/*
 * Draws the subtitles of one moment over a background colour into a memory frame. The file is read
 * twice, once through the loader to obtain an error message and once into the track that supplies
 * the picture. A moment without a picture still succeeds and leaves the plain background.
 */
#include "subrender/frame_render.h"

#include <filesystem>

#include "subtitle_filter/picture_painter.h"
#include "subtitle_filter/subtitle_track.h"
#include "subtitles/subtitle_loader.h"

namespace subrender {

bool RenderFrame(const std::wstring& file, std::int64_t atMs, int width, int height,
                 std::uint32_t background, Frame& frame, std::string& error) {
    // The track keeps no reason for a refusal: ask the loader for the message.
    const subtitles::LoadResult result =
        subtitles::LoadSubtitleFile(std::filesystem::path(file), 0);
    if (!result.ok()) {
        error = result.message;
        return false;
    }
    subtitle_filter::SubtitleTrack track;
    track.Load(file.c_str(), 0);
    if (!track.HasCues()) {
        error = "the file has no cue to draw";
        return false;
    }

    frame.width = width;
    frame.height = height;
    // The top byte makes each pixel opaque: background 0x102030 is stored as 0xFF102030. The cast
    // widens the product beyond int.
    frame.pixels.assign(static_cast<std::size_t>(width) * height, 0xFF000000u | background);
    if (const subtitle_filter::Picture* picture = track.PictureAt(atMs, width, height)) {
        const frames::FrameLayout layout{frames::PixelFormat::Rgb32, width, height,
                                         static_cast<std::ptrdiff_t>(width) * 4, false};
        subtitle_filter::PicturePainter().Draw(
            *picture, reinterpret_cast<std::uint8_t*>(frame.pixels.data()), layout);
    }
    return true;
}

}  // namespace subrender
