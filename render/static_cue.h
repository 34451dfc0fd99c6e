// A cue's values as the document stores them, with no animation applied:
// what the renderer draws until every cue comes through the model's own
// evaluation at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "subtitles/document.h"
#include "subtitles/evaluation.h"

namespace render {

// Fills `out` for document.cues[cue] at ms: its runs (a hard break before each
// line's first), placement, style values and the \fad opacity at that time.
void StaticCueValues(const subtitles::Document& document, std::size_t cue, std::int64_t ms,
                     subtitles::EvaluatedCue& out);

}  // namespace render
