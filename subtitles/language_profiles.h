// What text in each Windows code page's languages looks like, for telling the
// pages apart by content: the script, and the letters (or for Chinese and
// Korean, the characters) those languages use most.
#pragma once

#include <span>
#include <string_view>

#include "subtitles/document.h"

namespace subtitles {

enum class Script { Latin, Cyrillic, Greek, Hebrew, Arabic, Thai, Japanese, Chinese, Korean };

struct LanguageProfile {
    TextEncoding encoding;
    Script script;
    // Lower-case letters by frequency, most common first, UTF-8. For the Latin
    // pages only those beyond ASCII; for Chinese and Korean common characters.
    std::string_view frequent;
    // The ASS Encoding values (font charsets) that name this page.
    int charset;
};

// Every code page the detector considers, the most widely used first: on a
// tie the earlier one is chosen.
std::span<const LanguageProfile> LanguageProfiles();

}  // namespace subtitles
