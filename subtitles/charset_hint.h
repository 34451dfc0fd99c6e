// The code page an ASS/SSA script says its text is in: the font charset of
// its styles' Encoding field or of a \fe override.
#pragma once

#include <optional>
#include <string_view>

#include "subtitles/document.h"

namespace subtitles {

// The page an ASS/SSA script names: the Encoding field its styles use most,
// or a \fe override in its events (0, ANSI, is Western; 1, the default, names
// none). nullopt when it names none.
std::optional<TextEncoding> CodePageHint(std::string_view bytes);

}  // namespace subtitles
