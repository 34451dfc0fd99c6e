// The HTML named character references subtitle text uses: HTML 4's Latin-1,
// special and common symbol names.
#pragma once

#include <string_view>

namespace subtitles {

// The character a name stands for ("copy" is U+00A9), or 0 when it names none.
// Names are case-sensitive, as in HTML.
char32_t NamedReference(std::string_view name);

// Whether a name may be written without its ';' ("&amp", "&copy"): the names
// older HTML allowed so, which are the Latin-1 ones and amp, lt, gt, quot.
bool MayOmitSemicolon(std::string_view name);

}  // namespace subtitles
