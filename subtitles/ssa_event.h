// One Dialogue event's text: plain text with its escapes (\N \n \h), override
// blocks, karaoke syllables and drawings, built into the document.
#pragma once

#include <string_view>

#include "subtitles/ssa_tags.h"

namespace subtitles::ssa {

// Builds the event's text into state.cue; false (and nothing kept) when the cue
// would show nothing: only tags, or blanks.
bool BuildEventText(std::string_view text, EventState& state);

}  // namespace subtitles::ssa
