// One frame of a subtitle file as the program's filter draws it over a plain
// picture: the same loading, cue selection, renderer and painter into RGB32.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace subrender {

struct Frame {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // top-down BGRA, opaque
};

// The file is read as the filter reads it; false with the loader's one-sentence
// reason in `error` when it gives no subtitles.
bool RenderFrame(const std::wstring& file, std::int64_t atMs, int width, int height,
                 std::uint32_t background, Frame& frame, std::string& error);

}  // namespace subrender
