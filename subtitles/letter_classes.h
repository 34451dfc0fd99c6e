// Letters of the scripts the Windows code pages cover: which script, case, and
// the lower-case form, for scoring decoded text. Not a general Unicode table:
// only the blocks those pages reach.
#pragma once

namespace subtitles {

enum class LetterScript { None, Latin, Cyrillic, Greek, Hebrew, Arabic, Thai };

struct LetterClass {
    LetterScript script = LetterScript::None;  // None: not a letter nor a mark
    bool mark = false;  // a combining mark (accent, vowel point, Thai vowel sign)
    bool upper = false;
    bool lower = false;
    char32_t lowerCase = 0;  // the letter itself when it has no case
};

LetterClass ClassifyLetter(char32_t code);

}  // namespace subtitles
