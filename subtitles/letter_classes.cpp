/*
 * Sorts one code point into a script, a letter or mark, a case and a lower-case form, using range
 * tests and arithmetic and keeping no state. ClassifyLetter returns at the first test that
 * matches, so an enclosing range has to come after the exceptions inside it. Two blocks go to
 * LatinExtendedA and Greek, which rely on the caller's range check. A code point that matches
 * nothing yields the default LetterClass, whose script is None.
 */
#include "subtitles/letter_classes.h"

namespace subtitles {
namespace {

// The values follow the field order of LetterClass; three adjacent bools would swap silently if
// that order changed.
LetterClass Cased(LetterScript script, bool upper, char32_t lower) {
    return {script, false, upper, !upper, lower};
}

LetterClass Uncased(LetterScript script, char32_t code) {
    return {script, false, false, false, code};
}

LetterClass Mark(LetterScript script, char32_t code) { return {script, true, false, false, code}; }

// Latin Extended-A pairs upper and lower case as even/odd code points, except
// in U+0139..U+0148 and U+0179..U+017E, where the upper case is the odd one.
LetterClass LatinExtendedA(char32_t code) {
    // Parity would pair U+0130 with the dotless U+0131, so its lower case is given here as plain
    // 'i'.
    if (code == 0x130) return Cased(LetterScript::Latin, true, 'i');
    // Of these, U+0138 is the one parity would misread: it is even, so it would pass for the upper
    // case of U+0139.
    if (code == 0x131 || code == 0x138 || code == 0x149 || code == 0x17F) {
        return Cased(LetterScript::Latin, false, code);
    }
    if (code == 0x178) return Cased(LetterScript::Latin, true, 0xFF);
    const bool oddUpper = (code >= 0x139 && code <= 0x148) || (code >= 0x179 && code <= 0x17E);
    // U+0100 is even, so upper, with U+0101 as its lower case; U+0139 is odd but in an oddUpper
    // range, so upper, with U+013A.
    const bool upper = oddUpper ? (code & 1) != 0 : (code & 1) == 0;
    return Cased(LetterScript::Latin, upper, upper ? code + 1 : code);
}

LetterClass Greek(char32_t code) {
    // U+03A2 is an unassigned gap in the capitals. U+0391 + 0x20 gives U+03B1.
    if (code >= 0x391 && code <= 0x3AB && code != 0x3A2) {
        return Cased(LetterScript::Greek, true, code + 0x20);
    }
    // Final sigma U+03C2 stays itself here, while capital sigma U+03A3 maps to U+03C3.
    if (code >= 0x3AC && code <= 0x3CE) return Cased(LetterScript::Greek, false, code);
    switch (code) {
        case 0x386:
            return Cased(LetterScript::Greek, true, 0x3AC);
        case 0x388:
        case 0x389:
        case 0x38A:
            // The accented capitals keep other distances: U+0388 + 0x25 is U+03AD, and U+038E +
            // 0x3F below is U+03CD.
            return Cased(LetterScript::Greek, true, code + 0x25);
        case 0x38C:
            return Cased(LetterScript::Greek, true, 0x3CC);
        case 0x38E:
        case 0x38F:
            return Cased(LetterScript::Greek, true, code + 0x3F);
        case 0x390:
            return Cased(LetterScript::Greek, false, code);
        default:
            return {};
    }
}

}  // namespace

LetterClass ClassifyLetter(char32_t code) {
    if (code < 0x80) {
        if (code >= 'A' && code <= 'Z') return Cased(LetterScript::Latin, true, code + 32);
        if (code >= 'a' && code <= 'z') return Cased(LetterScript::Latin, false, code);
        return {};
    }
    // The multiplication and division signs sit among the letters and are left out.
    if (code >= 0xC0 && code <= 0xFF && code != 0xD7 && code != 0xF7) {
        const bool upper = code <= 0xDE;
        return Cased(LetterScript::Latin, upper, upper ? code + 0x20 : code);
    }
    if (code == 0xAA || code == 0xBA || code == 0xB5) return Uncased(LetterScript::Latin, code);
    if (code >= 0x100 && code <= 0x17F) return LatinExtendedA(code);
    if (code == 0x192) return Cased(LetterScript::Latin, false, code);
    // U+01A0 is even and U+01AF odd, so these two pairs are listed instead of tested by parity.
    if (code == 0x1A0 || code == 0x1AF) return Cased(LetterScript::Latin, true, code + 1);
    if (code == 0x1A1 || code == 0x1B0) return Cased(LetterScript::Latin, false, code);
    if (code >= 0x218 && code <= 0x21B) {  // Romanian comma-below letters
        return Cased(LetterScript::Latin, (code & 1) == 0, code | 1);
    }
    // Combining accents count as Latin whatever letter they follow.
    if (code >= 0x300 && code <= 0x36F) return Mark(LetterScript::Latin, code);
    if (code >= 0x370 && code <= 0x3FF) return Greek(code);
    if (code >= 0x400 && code <= 0x40F) return Cased(LetterScript::Cyrillic, true, code + 0x50);
    if (code >= 0x410 && code <= 0x42F) return Cased(LetterScript::Cyrillic, true, code + 0x20);
    if (code >= 0x430 && code <= 0x45F) return Cased(LetterScript::Cyrillic, false, code);
    if (code == 0x490) return Cased(LetterScript::Cyrillic, true, 0x491);
    if (code == 0x491) return Cased(LetterScript::Cyrillic, false, code);
    if (code >= 0x5B0 && code <= 0x5C7 && code != 0x5BE && code != 0x5C0 && code != 0x5C3 &&
        code != 0x5C6) {
        return Mark(LetterScript::Hebrew, code);
    }
    if (code >= 0x5D0 && code <= 0x5EA) return Uncased(LetterScript::Hebrew, code);
    if ((code >= 0x621 && code <= 0x63A) || (code >= 0x641 && code <= 0x64A) ||
        (code >= 0x671 && code <= 0x6D3)) {
        return Uncased(LetterScript::Arabic, code);
    }
    if (code >= 0x64B && code <= 0x652) return Mark(LetterScript::Arabic, code);
    // Must precede the Thai letter range below, which encloses U+0E31 and U+0E34..U+0E3A and would
    // report these marks as letters.
    if (code == 0xE31 || (code >= 0xE34 && code <= 0xE3A) || (code >= 0xE47 && code <= 0xE4E)) {
        return Mark(LetterScript::Thai, code);
    }
    if (code >= 0xE01 && code <= 0xE46) return Uncased(LetterScript::Thai, code);
    return {};
}

}  // namespace subtitles
