// Which Windows code page a file without a byte-order mark, and not UTF-8, is
// in: each candidate page scored by how plausible its decoding is for its
// languages, with the page an ASS script names as a hint.
#pragma once

#include <string_view>
#include <vector>

#include "subtitles/document.h"

namespace subtitles {

struct EncodingScore {
    TextEncoding encoding = TextEncoding::Windows1252;
    // About -8 (every character undefined) to 3 (every letter among its
    // languages' most common), averaged over the characters beyond ASCII.
    double score = 0;
};

// Every page the platform can decode, best first (earlier pages of
// LanguageProfiles() first on a tie). Text with no byte beyond ASCII gives
// Windows-1252 first.
std::vector<EncodingScore> ScoreCodePages(std::string_view bytes);

}  // namespace subtitles
