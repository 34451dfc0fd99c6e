// WebVTT (.vtt): a "WEBVTT" header, cue blocks with settings, HTML-like cue text.
#pragma once

#include <string_view>

#include "subtitles/document.h"

namespace subtitles {

// Parses decoded UTF-8 text into out (format WebVtt, the reference space and the
// default style), cues in file order. Skips NOTE, STYLE and REGION blocks and
// cue identifiers. The cue settings line, position, align and size become the
// cue's alignment, margins and (for a line given in percent) its position.
// Honours <b> <i> <u> and the colour classes of <c.class>; strips <v>, <lang>,
// <ruby>, <rt> and inline timestamps. Never throws on malformed input.
void ParseWebVtt(std::string_view text, Document& out);

}  // namespace subtitles
