/*
 * Looks a reference name up in three tables, in the order kBasic, kLatin1, kOthers, by plain
 * linear search. Zero means not found, which works because no entry has code 0. The choice of
 * table also carries meaning: MayOmitSemicolon searches the first two only, so moving a name
 * between tables changes how it may be written.
 */
#include "subtitles/named_references.h"

#include <array>
#include <iterator>

namespace subtitles {
namespace {

// U+00A0..U+00FF in order.
constexpr std::array<std::string_view, 96> kLatin1 = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",
    "copy",   "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn",
    "sup2",   "sup3",   "acute",  "micro",  "para",   "middot", "cedil",  "sup1",   "ordm",
    "raquo",  "frac14", "frac12", "frac34", "iquest", "Agrave", "Aacute", "Acirc",  "Atilde",
    "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave",
    "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde",
    "Ouml",   "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",
    "szlig",  "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil",
    "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",   "eth",
    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide", "oslash", "ugrave",
    "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml",
};

struct Named {
    std::string_view name;
    char32_t code;
};

// Being listed here makes the ';' optional for a name, besides giving its character.
constexpr Named kBasic[] = {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}};

// These names need their ';', "apos" among them, though it stands for an ASCII character like
// those in kBasic.
constexpr Named kOthers[] = {
    {"apos", '\''},     {"OElig", 0x0152},  {"oelig", 0x0153},  {"Scaron", 0x0160},
    {"scaron", 0x0161}, {"Yuml", 0x0178},   {"fnof", 0x0192},   {"circ", 0x02C6},
    {"tilde", 0x02DC},  {"ensp", 0x2002},   {"emsp", 0x2003},   {"thinsp", 0x2009},
    {"zwnj", 0x200C},   {"zwj", 0x200D},    {"lrm", 0x200E},    {"rlm", 0x200F},
    {"ndash", 0x2013},  {"mdash", 0x2014},  {"lsquo", 0x2018},  {"rsquo", 0x2019},
    {"sbquo", 0x201A},  {"ldquo", 0x201C},  {"rdquo", 0x201D},  {"bdquo", 0x201E},
    {"dagger", 0x2020}, {"Dagger", 0x2021}, {"bull", 0x2022},   {"hellip", 0x2026},
    {"permil", 0x2030}, {"prime", 0x2032},  {"Prime", 0x2033},  {"lsaquo", 0x2039},
    {"rsaquo", 0x203A}, {"oline", 0x203E},  {"frasl", 0x2044},  {"euro", 0x20AC},
    {"trade", 0x2122},  {"larr", 0x2190},   {"uarr", 0x2191},   {"rarr", 0x2192},
    {"darr", 0x2193},   {"harr", 0x2194},   {"minus", 0x2212},  {"infin", 0x221E},
    {"ne", 0x2260},     {"le", 0x2264},     {"ge", 0x2265},     {"loz", 0x25CA},
    {"spades", 0x2660}, {"clubs", 0x2663},  {"hearts", 0x2665}, {"diams", 0x2666},
};

// Searches from begin up to but not including end. The comparison is exact, so "prime" and "Prime"
// find different characters.
char32_t Find(std::string_view name, const Named* begin, const Named* end) {
    for (const Named* entry = begin; entry != end; ++entry) {
        if (entry->name == name) return entry->code;
    }
    return 0;
}

char32_t Latin1(std::string_view name) {
    for (std::size_t i = 0; i < kLatin1.size(); ++i) {
        // The position in the table is the code: "copy" is at index 9, so 0xA0 + 9 = 0xA9, and
        // "yuml" at 95 gives 0xFF. Adding, dropping or reordering a name would shift the
        // characters of others.
        if (kLatin1[i] == name) return static_cast<char32_t>(0xA0 + i);
    }
    return 0;
}

}  // namespace

char32_t NamedReference(std::string_view name) {
    // The condition holds for a nonzero code, so a miss moves on to the next table; the last
    // search returns its 0 to the caller.
    if (const char32_t code = Find(name, std::begin(kBasic), std::end(kBasic))) return code;
    if (const char32_t code = Latin1(name)) return code;
    return Find(name, std::begin(kOthers), std::end(kOthers));
}

bool MayOmitSemicolon(std::string_view name) {
    // True for "amp" and "copy", false for "euro" and for names in no table.
    return Find(name, std::begin(kBasic), std::end(kBasic)) != 0 || Latin1(name) != 0;
}

}  // namespace subtitles
