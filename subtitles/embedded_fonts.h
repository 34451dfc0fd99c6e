// The [Fonts] section's encoding: each character (33..96) carries six bits,
// four characters make three bytes, a short last group makes one or two.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace subtitles {

// Appends the bytes of encoded (the font's data lines joined) to out. Characters
// outside 33..96 are stepped over; returns false when there were any.
bool DecodeEmbeddedFont(std::string_view encoded, std::vector<std::uint8_t>& out);

}  // namespace subtitles
