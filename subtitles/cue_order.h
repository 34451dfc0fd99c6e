// Putting a document's cues in the order the timeline takes them.
#pragma once

#include <vector>

#include "subtitles/document.h"

namespace subtitles {

// Sorts cues by their start times, those that start together in the order
// given. Each cue is moved once, however far from its place it was.
void SortCuesByStart(std::vector<Cue>& cues);

}  // namespace subtitles
