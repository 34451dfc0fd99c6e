// SubRip (.srt): numbered cues with "start --> end" lines and HTML-like tags.
#pragma once

#include <cstdint>
#include <string_view>

#include "subtitles/document.h"

namespace subtitles {

// Parses decoded UTF-8 text into out (format SubRip, the reference space and the
// default style), cues in file order. Tolerates what real files do: no index
// numbers, missing or extra blank lines, '.' for ',', short fields, any line
// ends. Honours <i> <b> <u> <s> <font color face>, {\anN} and character
// references; strips other tags and {\...} blocks. A cue ending before it starts
// is left out and recorded in out.issues. Never throws on malformed input.
void ParseSubRip(std::string_view text, Document& out);

// A "start --> end" line as ParseSubRip accepts it, with both times in ms.
bool ParseSubRipTiming(std::string_view line, std::int64_t& startMs, std::int64_t& endMs);

}  // namespace subtitles
