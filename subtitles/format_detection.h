// Which of the text formats a decoded subtitle file is, from its content alone.
#pragma once

#include <optional>
#include <string_view>

#include "subtitles/document.h"

namespace subtitles {

// Looks at the start of decoded UTF-8 text (its first few hundred lines): a
// "WEBVTT" first line, an SSA section header ("[Script Info]", "[V4+ Styles]",
// ...; v4+ or v4 from ScriptType and the styles section), or whichever comes
// first of a SubRip timing line and a MicroDVD "{start}{end}" line. nullopt
// when none of them shows.
std::optional<SubtitleFormat> DetectFormat(std::string_view text);

}  // namespace subtitles
