// SubStation Alpha (v4, .ssa) and Advanced SubStation Alpha (v4+, .ass) scripts.
#pragma once

#include <string_view>

#include "subtitles/document.h"

namespace subtitles {

// Parses decoded UTF-8 script text into out: format (ssa or ass), PlayRes,
// WrapStyle, and the Dialogue events as cues with their styles and override
// tags applied, sorted by start (file order among equal starts). Lines it steps
// over are recorded in out.issues with their 1-based line number. Does not
// assign stack levels and never throws on malformed input.
void ParseSubStationAlpha(std::string_view text, Document& out);

}  // namespace subtitles
