// Keeps simultaneous cues at one anchor from being drawn over each other.
#pragma once

#include <vector>

#include "subtitles/document.h"

namespace subtitles {

// cues sorted by startMs. Cues that overlap in time with the same alignment and
// layer and no position get distinct stackLevel values. A cue already on screen
// keeps its level when others come and go; a new cue takes the lowest level
// free at its start. Positioned cues get level 0.
void AssignStackLevels(std::vector<Cue>& cues);

}  // namespace subtitles
