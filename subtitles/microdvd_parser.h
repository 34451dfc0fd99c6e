// MicroDVD (.sub): "{start frame}{end frame}text" lines, '|' between lines.
#pragma once

#include <string_view>

#include "subtitles/document.h"

namespace subtitles {

// The frame rate used when neither the file nor the caller gives one.
inline constexpr double kDefaultMicroDvdFrameRate = 25.0;

// Parses decoded UTF-8 text into out (format MicroDvd, the reference space and
// the default style), cues in file order. Frames become milliseconds with the
// rate of a leading "{1}{1}23.976" line, else frameRate when it is one (1 to 1000),
// else 25. An empty end frame ("{100}{}text") lasts until the next cue, the
// last one 3 seconds. Honours {y:i,b,u,s}, {c:$BBGGRR} and {f:font} (lower
// case for one line, upper case for the whole cue); strips other {x:...}
// codes. Never throws on malformed input.
void ParseMicroDvd(std::string_view text, double frameRate, Document& out);

}  // namespace subtitles
