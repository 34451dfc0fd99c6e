// What subdump prints: the document's own values, each cue as the script says
// it, and each cue's values evaluated at a time.
#pragma once

#include <cstdint>
#include <string>

#include "subtitles/document.h"
#include "subtitles/evaluation.h"

namespace subdump {

// {"document":{format, encoding, playRes, wrapStyle, scaledBorderAndShadow,
// colourMatrix, timer, fonts (name and size), issues}}
std::string DocumentJson(const subtitles::Document& doc);
// A cue: times, placement, fades, clip, and its lines of runs with every style
// value, karaoke, drawing and \t animation.
std::string CueJson(const subtitles::Document& doc, const subtitles::Cue& cue);
// A cue's values at ms: position after \move, fade, clip and runs after \t,
// karaoke fill.
std::string EvaluatedJson(const subtitles::Document& doc, const subtitles::EvaluatedCue& cue,
                          std::int64_t ms);

}  // namespace subdump
