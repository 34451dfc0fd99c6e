// Telling a file of binary data from text by its C0 control bytes.
#pragma once

#include <cstddef>
#include <string_view>

namespace subtitles {

// The C0 control bytes of text that text does not have: all but tab, the line
// ends, vertical tab, form feed, the DOS end-of-file mark and ESC.
std::size_t CountStrayControls(std::string_view text);

// Whether the first MiB of text holds so many stray controls that it is binary
// data (a stray NUL or two turns up in real subtitle files).
bool LooksBinary(std::string_view text);

}  // namespace subtitles
