// The markup of SubRip cue text: <i> <b> <u> <s> <font color face>, {\anN}
// blocks and character references, applied to a cue's lines as they lie in the
// file or joined.
#pragma once

#include <cstddef>
#include <string_view>

#include "subtitles/cue_builder.h"
#include "subtitles/markup.h"

namespace subtitles {

// The line ends of a cue's text as AppendSubRipMarkup meets them: '\n' when the text
// was joined or the file ends its lines so, "\r\n" or a lone '\r' when the text
// is read where it lies in such a file.
struct LineBreak {
    char byte;               // the first byte of every line end, and of no other
    std::size_t width;       // the bytes of one line end
    const StopBytes* stops;  // the bytes that may start markup, and that one
};

// The bytes that may start markup or end a line; the rest is copied in runs.
inline constexpr StopBytes kSpecialLf("<{&\n");
inline constexpr StopBytes kSpecialCr("<{&\r");
inline constexpr LineBreak kLfBreak{'\n', 1, &kSpecialLf};
inline constexpr LineBreak kCrLfBreak{'\r', 2, &kSpecialCr};
inline constexpr LineBreak kCrBreak{'\r', 1, &kSpecialCr};

// Appends text, its lines ending as lineBreak says, in the styles its tags give
// over state; alignment gets the last {\anN}, if any.
void AppendSubRipMarkup(std::string_view text, const LineBreak& lineBreak, CueBuilder& builder,
                        TagStyle& state, int& alignment);

}  // namespace subtitles
